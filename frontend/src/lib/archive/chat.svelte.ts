// The conversation of one archive module instance: its turns, model,
// anonymisation switch and conversation id. One chat state per instance lives
// as long as the page, so a conversation survives leaving the module.
import type { ClaudeEvent } from '$lib/claude/types';
import type { ArchiveApi } from './api';
import { buildPrompt, sourceLines } from './logic';
import { readLocalEvent, type LocalSource } from './records';

export type ChatModel = 'haiku' | 'sonnet' | 'opus' | 'local';
export const CLAUDE_MODELS: ChatModel[] = ['haiku', 'sonnet', 'opus'];

export type Step = { kind: 'search'; query: string } | { kind: 'list' };
export type TurnStatus = 'running' | 'done' | 'failed' | 'stopped';

export interface Turn {
	question: string;
	steps: Step[];
	answer: string;
	raw: string;
	hidden: number;
	status: TurnStatus;
	error: string | null;
	/** The answer could not be revealed, so it is not shown. */
	revealFailed: boolean;
	ms: number;
}

export interface ChatDeps {
	api: {
		ask: ArchiveApi['ask'];
		reveal: ArchiveApi['reveal'];
		forget: (conversation: string) => Promise<unknown>;
		localChat: (
			notebook: string,
			question: string,
			chat: string | null,
			onEvent: (message: unknown) => void
		) => Promise<unknown>;
		localChatStop: () => Promise<unknown>;
	};
	claudeStop: (id: number) => Promise<void>;
	uuid?: () => string;
	now?: () => number;
}

const errorText = (failure: unknown): string =>
	typeof failure === 'string'
		? failure
		: failure instanceof Error
			? failure.message
			: String(failure);

export class ChatState {
	turns: Turn[] = $state([]);
	model: ChatModel = $state('haiku');
	anonymize = $state(true);
	terms: string[] = $state([]);
	notebook: string | null = $state(null);
	conversation: string;
	localChatId: string | null = null;
	stopAction: (() => void) | null = null;
	readonly busy = $derived(this.turns.at(-1)?.status === 'running');

	readonly #deps: ChatDeps;
	readonly #uuid: () => string;
	readonly #now: () => number;

	constructor(deps: ChatDeps) {
		this.#deps = deps;
		this.#uuid = deps.uuid ?? (() => crypto.randomUUID());
		this.#now = deps.now ?? (() => performance.now());
		this.conversation = this.#uuid();
	}

	/** The running turn, as the proxy the list holds (changes show). */
	#last(): Turn {
		const turn = this.turns[this.turns.length - 1];
		if (!turn) throw new Error('no turn');
		return turn;
	}

	ask(question: string, language: 'it' | 'en'): Promise<void> {
		const q = question.trim();
		if (this.busy || q === '') return Promise.resolve();
		return this.model === 'local' ? this.#askLocal(q) : this.#askClaude(q, language);
	}

	async #askClaude(question: string, language: 'it' | 'en'): Promise<void> {
		const text = buildPrompt(this.turns, question, language);
		const anonymize = this.anonymize;
		const started = this.#now();
		this.turns.push(this.#newTurn(question));
		const turn = this.#last();
		let runId: number | null = null;
		let exited = false;
		let stopping = false;
		let revealing = false;
		let stderr = '';
		const stop = () => {
			stopping = true;
			if (runId !== null && !exited) void this.#deps.claudeStop(runId).catch(() => {});
		};
		this.stopAction = stop;
		const onEvent = (event: ClaudeEvent) => {
			if (event.kind === 'exit') {
				exited = true;
				if (this.stopAction === stop) this.stopAction = null;
				turn.ms = this.#now() - started;
				if (turn.status === 'running' && !revealing) {
					const last = stderr.trim().split('\n').pop()?.trim() ?? '';
					turn.status = 'failed';
					turn.error = last || `Claude Code exit ${event.code ?? '?'}`;
				}
				return;
			}
			if (turn.status !== 'running') return;
			if (event.kind === 'tool') {
				if (event.tool.endsWith('__cerca_archivio'))
					turn.steps.push({ kind: 'search', query: event.target });
				else if (event.tool.endsWith('__elenco_documenti')) turn.steps.push({ kind: 'list' });
			} else if (event.kind === 'stderr') {
				stderr += `${event.text}\n`;
			} else if (event.kind === 'result') {
				turn.raw = event.text;
				if (!event.ok) {
					turn.status = 'failed';
					turn.error = event.text;
				} else if (!anonymize) {
					turn.answer = event.text;
					turn.status = 'done';
				} else {
					revealing = true;
					this.#deps.api.reveal(this.conversation, event.text).then(
						(revealed) => {
							if (turn.status !== 'running') return;
							turn.answer = revealed.text;
							turn.hidden = revealed.hidden;
							turn.status = 'done';
						},
						(failure) => {
							console.error('archivio: reveal failed', failure);
							if (turn.status !== 'running') return;
							// The unrevealed answer is never shown.
							turn.status = 'failed';
							turn.revealFailed = true;
						}
					);
				}
			}
		};
		try {
			runId = await this.#deps.api.ask(
				{
					text,
					model: this.model,
					conversation: this.conversation,
					anonymize,
					terms: [...this.terms]
				},
				onEvent
			);
			if (stopping && !exited) await this.#deps.claudeStop(runId).catch(() => {});
		} catch (failure) {
			if (this.stopAction === stop) this.stopAction = null;
			if (turn.status === 'running') {
				turn.status = 'failed';
				turn.error = errorText(failure);
			}
		}
	}

	async #askLocal(question: string): Promise<void> {
		const started = this.#now();
		this.turns.push(this.#newTurn(question));
		const turn = this.#last();
		let sources: LocalSource[] = [];
		let recorded: string | null = null;
		const stop = () => void this.#deps.api.localChatStop().catch(() => {});
		this.stopAction = stop;
		try {
			await this.#deps.api.localChat(this.notebook ?? '', question, this.localChatId, (message) => {
				if (turn.status !== 'running') return;
				const event = readLocalEvent(message);
				if (!event) return;
				if (event.type === 'sources') sources = event.sources;
				else if (event.type === 'token') turn.answer += event.text;
				else if (event.type === 'error') recorded = event.message;
				else {
					this.localChatId = event.chatId;
					turn.answer += sourceLines(sources, event.usedMarkers);
				}
			});
			if (turn.status === 'running') {
				turn.status = recorded !== null ? 'failed' : 'done';
				turn.error = recorded;
			}
		} catch (failure) {
			if (turn.status === 'running') {
				turn.status = 'failed';
				turn.error = errorText(failure);
			}
		}
		if (this.stopAction === stop) this.stopAction = null;
		turn.ms = this.#now() - started;
	}

	#newTurn(question: string): Turn {
		return {
			question,
			steps: [],
			answer: '',
			raw: '',
			hidden: 0,
			status: 'running',
			error: null,
			revealFailed: false,
			ms: 0
		};
	}

	/** Stops the running question: it shows as stopped at once; later events change nothing. */
	stop(): void {
		const last = this.turns.at(-1);
		if (last?.status === 'running') {
			const turn = this.#last();
			turn.status = 'stopped';
			turn.error = null;
			turn.answer = '';
		}
		const action = this.stopAction;
		this.stopAction = null;
		try {
			action?.();
		} catch {
			// Stopping is best effort.
		}
	}

	/** A new conversation: the old one's anonymisation files are deleted and a new id drawn. */
	newConversation(): void {
		if (this.busy) return;
		this.turns = [];
		this.localChatId = null;
		void this.#deps.api.forget(this.conversation).catch(() => {});
		this.conversation = this.#uuid();
	}
}

/** The chat states of the page, one per module instance. */
export class ChatStates {
	readonly #map = new Map<string, ChatState>();
	readonly #deps: () => ChatDeps;
	constructor(deps: () => ChatDeps) {
		this.#deps = deps;
	}
	of(instance: string): ChatState {
		let chat = this.#map.get(instance);
		if (!chat) {
			chat = new ChatState(this.#deps());
			this.#map.set(instance, chat);
		}
		return chat;
	}
}
