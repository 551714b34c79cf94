// One project's Claude Code runs: one at a time in the project folder, their
// events, status, and the questions and result Claude leaves behind. A session
// lives as long as the page, so leaving a project and coming back shows its run.
import { FrameList, type ClaudeClient, type ClaudeEvent } from '$lib/claude';
import {
	ASK_FILE,
	PROJECT_FILE,
	RESULT_FILE,
	parseQuestions,
	parseResult,
	projectSession,
	type ProjectFile,
	type Question,
	type RunResult
} from './files';
import { answersPrompt, type Answer } from './instructions';
import { jsonText, type ProjectCommands } from './project-api';
import { buildTools } from './types';

export type SessionStatus = 'idle' | 'running' | 'asking' | 'done' | 'error' | 'stopped';
export type RunLabel = 'build' | 'deploy' | 'github' | 'script' | 'iterate';

export interface RunOptions {
	label: RunLabel;
	/** A run outside the build conversation: it neither continues nor records a session. */
	fresh?: boolean;
}

export type SessionClient = Pick<ClaudeClient, 'run' | 'stop' | 'mcpServers'>;
export type SessionFiles = Pick<ProjectCommands, 'read' | 'write' | 'remove'>;

export const MAX_EVENTS = 300;

/** A run's events drawn once per frame, keeping only the newest ones. */
class RecentEvents extends FrameList<ClaudeEvent> {
	override flush(): void {
		super.flush();
		if (this.items.length > MAX_EVENTS) this.items = this.items.slice(-MAX_EVENTS);
	}
}

/** The text of anything a command rejected with. */
export const errorText = (error: unknown): string =>
	typeof error === 'string' ? error : error instanceof Error ? error.message : String(error);

export class RunSession {
	readonly path: string;
	project: ProjectFile = $state() as ProjectFile;
	status: SessionStatus = $state('idle');
	label: RunLabel | '' = $state('');
	error: string | null = $state(null);
	ask: Question[] | null = $state.raw(null);
	result: RunResult | null = $state.raw(null);
	runningId: number | null = $state(null);
	tools: string[] = $state.raw([]);
	readonly running = $derived(this.status === 'running');

	readonly #log = new RecentEvents();
	readonly #client: SessionClient;
	readonly #files: SessionFiles;
	/** A start is on its way or a run id is held: a second run is ignored. */
	#busy = false;
	/** Counts the runs; a run's late events and reads answer only while it is the newest. */
	#run = 0;

	constructor(path: string, project: ProjectFile, client: SessionClient, files: SessionFiles) {
		this.path = path;
		this.project = project;
		this.#client = client;
		this.#files = files;
		void this.readProtocol();
	}

	get events(): readonly ClaudeEvent[] {
		return this.#log.items;
	}

	/** The type's build tools, with the MCP servers the tool has connected (none when that list fails). */
	async buildTools(): Promise<string[]> {
		const servers = await this.#client.mcpServers().catch(() => []);
		return buildTools(this.project.type, servers);
	}

	/** Shows a run as starting before its prompt is ready. */
	starting(label: RunLabel): void {
		if (this.#busy) return;
		this.#run++;
		this.label = label;
		this.status = 'running';
		this.error = null;
		this.ask = null;
		this.result = null;
		this.#log.clear();
	}

	/** Starts a run; answers whether it started (a failed start shows as the session's error). */
	async run(prompt: string, tools: string[], options: RunOptions): Promise<boolean> {
		if (this.#busy) return false;
		this.#busy = true;
		const run = ++this.#run;
		const fresh = options.fresh === true;
		this.label = options.label;
		this.tools = tools;
		this.status = 'running';
		this.error = null;
		this.ask = null;
		this.result = null;
		this.#log.clear();
		let lastStderr: string | null = null;
		let finished = false;

		await this.#files.remove(this.path, RESULT_FILE).catch(() => undefined);
		const resume = fresh ? null : projectSession(this.project);
		try {
			const id = await this.#client.run(
				{
					prompt,
					cwd: this.path,
					allowedTools: tools,
					permissionMode: 'acceptEdits',
					...(resume ? { resume } : {})
				},
				(event) => {
					if (run !== this.#run || finished) return;
					this.#log.push(event);
					if (event.kind === 'stderr') lastStderr = event.text;
					if (event.kind === 'start' && event.sessionId && !fresh) {
						if (event.sessionId !== projectSession(this.project)) {
							this.project.session = event.sessionId;
							void this.saveProject().catch(() => undefined);
						}
					}
					if (event.kind === 'exit') {
						finished = true;
						void this.#finish(run, event.code, lastStderr);
					}
				}
			);
			// The exit may come before the id: then there is nothing left to stop.
			if (!finished) this.runningId = id;
			return true;
		} catch (error) {
			if (run === this.#run) {
				this.status = 'error';
				this.error = errorText(error);
			}
			this.#busy = false;
			return false;
		}
	}

	async #finish(run: number, code: number | null, lastStderr: string | null): Promise<void> {
		this.#log.flush();
		this.runningId = null;
		this.#busy = false;
		const stopped = this.status === 'stopped';
		await this.readProtocol(false);
		if (run !== this.#run || stopped) return;
		if (this.ask) this.status = 'asking';
		else if (code === 0) this.status = 'done';
		else {
			this.status = 'error';
			this.error = lastStderr ?? `exit ${code}`;
		}
	}

	/**
	 * Sends the user's answers as the next run's prompt, in the same
	 * conversation. The questions file goes only once the run has started: a
	 * start that fails leaves the questions (and the form's answers) as they
	 * were and rejects with its text.
	 */
	async answer(answers: Record<string, Answer>): Promise<void> {
		if (this.#busy) return;
		const questions = this.ask;
		const label = this.label || 'build';
		const tools = this.tools.length > 0 ? this.tools : await this.buildTools();
		const started = await this.run(answersPrompt(answers), tools, { label, fresh: false });
		if (started) {
			await this.#files.remove(this.path, ASK_FILE).catch(() => undefined);
			return;
		}
		const failure = this.error ?? '';
		this.error = null;
		this.ask = questions;
		this.status = 'asking';
		throw failure;
	}

	async stop(): Promise<void> {
		const id = this.runningId;
		if (id === null) return;
		this.status = 'stopped';
		await this.#client.stop(id).catch(() => undefined);
	}

	async saveProject(): Promise<void> {
		await this.#files.write(this.path, PROJECT_FILE, jsonText(this.project));
	}

	/**
	 * Reads Claude's questions and result (a failure counts as missing), merges
	 * the result's addresses into the project file, and, unless told not to,
	 * shows the questions when no run is going on.
	 */
	async readProtocol(showAsking = true): Promise<void> {
		const run = this.#run;
		const read = (rel: string) => this.#files.read(this.path, rel).catch(() => null);
		const [askText, resultText] = await Promise.all([read(ASK_FILE), read(RESULT_FILE)]);
		// A run that started meanwhile owns the questions and the result now.
		if (run !== this.#run || (this.#busy && showAsking)) return;
		const questions = parseQuestions(askText);
		this.ask = questions.length > 0 ? questions : null;
		this.result = parseResult(resultText);
		if (this.ask && showAsking) this.status = 'asking';
		const urls = this.result?.urls ?? {};
		if (Object.keys(urls).length > 0) {
			const current = this.project.urls;
			const kept =
				typeof current === 'object' && current !== null && !Array.isArray(current) ? current : {};
			this.project.urls = { ...kept, ...urls };
			await this.saveProject().catch(() => undefined);
		}
	}
}
