// Drives one saved-prompt run: the server starts it and gives the prompt, the
// user's own Claude Code runs it with the activation's tools, and the outcome
// goes back to the server once. One run at a time; a stop that races the
// native start still ends the native run as soon as its id is known.
import type { ClaudeClient } from '$lib/claude/client';
import { FrameList } from '$lib/claude/run-events.svelte';
import { refusalText } from '$lib/claude/errors';
import type { ClaudeEvent, PromptRun } from '$lib/claude/types';

export type RunStatus = 'idle' | 'starting' | 'running' | 'done' | 'failed' | 'stopped';

export interface SavedPromptArg {
	name: string;
	label: string;
	type: 'text' | 'textarea' | 'number' | 'date' | 'select';
	required: boolean;
	options?: string[];
	optionLabels?: string[];
}

export interface SavedPrompt {
	id: number;
	name: string;
	title: string;
	description: string;
	visible?: boolean;
	body?: string;
	args: SavedPromptArg[];
}

export interface StartAnswer extends PromptRun {
	run: string | number;
}

export interface RunReport {
	ok: boolean;
	ms: number;
	output: string;
	error: string;
}

export interface PromptRunnerDeps {
	startRun: (promptId: number, args: Record<string, string>) => Promise<StartAnswer>;
	finishRun: (run: string | number, report: RunReport) => Promise<void>;
	claude: Pick<ClaudeClient, 'promptRun' | 'stop'>;
	failureText: (error: unknown) => string;
	onfinish: () => void;
	now?: () => number;
}

type ResultEvent = Extract<ClaudeEvent, { kind: 'result' }>;

export class PromptRunner {
	prompt: SavedPrompt | null = $state.raw(null);
	status: RunStatus = $state('idle');
	output = $state('');
	error: string | null = $state(null);
	ms = $state(0);
	readonly busy = $derived(this.status === 'starting' || this.status === 'running');

	#runId: number | null = null;
	#stopped = false;
	#generation = 0;
	readonly #now: () => number;
	// A run can call tools many thousands of times: its steps arrive in bursts
	// and are drawn once per frame.
	readonly #steps = new FrameList<string>();

	constructor(private readonly deps: PromptRunnerDeps) {
		this.#now = deps.now ?? (() => Date.now());
	}

	/** The tools the run has called, as drawn. */
	get steps(): readonly string[] {
		return this.#steps.items;
	}

	async start(prompt: SavedPrompt, args: Record<string, string>): Promise<void> {
		if (this.busy) return;
		const generation = ++this.#generation;
		this.prompt = prompt;
		this.status = 'starting';
		this.#steps.clear();
		this.output = '';
		this.error = null;
		this.#runId = null;
		this.#stopped = false;
		const startedAt = this.#now();
		const current = () => generation === this.#generation;

		let answer: StartAnswer;
		try {
			answer = await this.deps.startRun(prompt.id, args);
		} catch (failure) {
			if (current() && !this.#stopped) {
				this.status = 'failed';
				this.error = this.deps.failureText(failure);
			}
			return;
		}

		const prefix = `mcp__${answer.name}__`;
		let last: ResultEvent | null = null;
		let stderr = '';
		let callError = '';
		let finished = false;
		const stoppedNow = () => !current() || this.#stopped;

		const finish = (code: number | null | undefined) => {
			if (finished) return;
			finished = true;
			const ms = this.#now() - startedAt;
			const stopped = stoppedNow();
			const ok = !stopped && last?.ok === true;
			const lastErrorLine = stderr.trim().split('\n').at(-1) ?? '';
			const error = ok
				? ''
				: stopped
					? 'stopped'
					: callError ||
						last?.text ||
						lastErrorLine ||
						`Claude Code exit ${code === null || code === undefined ? '?' : code}`;
			const output = ok ? (last?.text ?? '') : '';
			if (current()) {
				this.#steps.flush();
				this.#runId = null;
				this.ms = ms;
				if (ok) {
					this.status = 'done';
					this.output = output;
				} else if (stopped) {
					this.status = 'stopped';
				} else {
					this.status = 'failed';
					this.error = error;
				}
			}
			void this.deps
				.finishRun(answer.run, { ok, ms, output, error })
				.catch((e) => console.warn(`The prompt run's report was not saved: ${String(e)}`))
				.finally(() => this.deps.onfinish());
		};

		if (stoppedNow()) return finish(undefined);

		const onEvent = (event: ClaudeEvent) => {
			switch (event.kind) {
				case 'start':
					if (!stoppedNow()) this.status = 'running';
					break;
				case 'tool':
					if (!stoppedNow()) {
						const name = event.tool.startsWith(prefix)
							? event.tool.slice(prefix.length)
							: event.tool;
						this.#steps.push(name);
					}
					break;
				case 'result':
					last = event;
					break;
				case 'stderr':
					stderr += `${event.text}\n`;
					break;
				case 'exit':
					finish(event.code);
					break;
			}
		};

		const run: PromptRun = {
			name: answer.name,
			url: answer.url,
			key: answer.key,
			text: answer.text
		};
		try {
			const id = await this.deps.claude.promptRun(run, onEvent);
			if (finished) return;
			if (stoppedNow()) {
				await this.deps.claude.stop(id).catch(() => undefined);
				return;
			}
			this.#runId = id;
			this.status = 'running';
		} catch (failure) {
			callError = refusalText(failure);
			finish(undefined);
		}
	}

	stop(): void {
		if (!this.busy || this.#stopped) return;
		this.#stopped = true;
		this.#steps.flush();
		this.status = 'stopped';
		this.error = null;
		const id = this.#runId;
		this.#runId = null;
		if (id !== null) void this.deps.claude.stop(id).catch(() => undefined);
	}

	reset(): void {
		if (this.busy) return;
		this.status = 'idle';
		this.prompt = null;
	}

	/** The screen leaves the activation: a run in progress ends and stays out of the screen. */
	dispose(): void {
		this.stop();
		this.#generation += 1;
	}
}
