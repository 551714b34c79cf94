// The app's half of a site review: opens the site in the review browser, reads
// the page's events from the start's channel, answers the overlay's questions
// in the context that asked, takes a note's screenshots, stores notes through
// a back end and sends each page its notes. One session per window.
import { isRecord } from '$lib/blocks/types';
import { Channel, invoke } from '$lib/shell';
import {
	captureClip,
	notesNav,
	pageNotes,
	pagePath,
	recentLog,
	type ClaudeState,
	type LogEntry,
	type NoteRect,
	type NoteStatus,
	type ReviewNote,
	type ReviewTarget
} from './notes';

export const REVIEW_READY_TIMEOUT = 30_000;
const LOG_LIMIT = 50;
const LOG_TEXT_LIMIT = 2000;
const CAPTURES_KEPT = 5;

export interface ReviewBackend {
	/** Stores a new note; answers its id. */
	create(data: Record<string, unknown>): Promise<string>;
	attach(id: string, name: 'window' | 'element', png: Uint8Array): Promise<void>;
	act(id: string, action: string, text: string): Promise<void>;
	claude?(note: ReviewNote, steer: string): Promise<void>;
	claudeOf?(id: string): ClaudeState;
	/** Calls back whenever the Claude Code work changes; answers the stop function. */
	watch?(changed: (finished: boolean) => void): () => void;
}

export type NotesLoader = () => Promise<ReviewNote[]>;
export type SessionStatus = 'closed' | 'starting' | 'open';

export interface ReviewColours {
	color: string;
	ink: string;
}

export interface ReviewSessionDeps {
	/** The overlay script's text. */
	overlay: () => string;
	/** The app's language and its words for the overlay. */
	lang: () => string;
	statusLabel: (status: NoteStatus) => string;
	words: () => { ended: string; slow: string; notSaved: string };
	defaultBackend: (target: ReviewTarget) => ReviewBackend;
	now?: () => number;
}

interface Captured {
	window: Uint8Array;
	element: Uint8Array | null;
}

const QUESTIONS = new Set(['capture', 'save', 'act', 'claude', 'go']);

const text = (value: unknown): string => (typeof value === 'string' ? value : '');
const finite = (value: unknown): number | null =>
	typeof value === 'number' && Number.isFinite(value) ? value : null;
const errorMessage = (error: unknown): string =>
	error instanceof Error ? error.message : String(error);

function fromBase64(value: string): Uint8Array {
	const raw = atob(value);
	const out = new Uint8Array(raw.length);
	for (let i = 0; i < raw.length; i++) out[i] = raw.charCodeAt(i);
	return out;
}

function readRect(value: unknown): NoteRect | null {
	if (!isRecord(value)) return null;
	const [x, y, width, height] = [value.x, value.y, value.width, value.height].map(finite);
	return x == null || y == null || width == null || height == null ? null : { x, y, width, height };
}

function readSize(value: unknown, a: string, b: string): [number, number] {
	if (!isRecord(value)) return [0, 0];
	return [finite(value[a]) ?? 0, finite(value[b]) ?? 0];
}

export class ReviewSession {
	status = $state<SessionStatus>('closed');
	error = $state('');
	target = $state<ReviewTarget | null>(null);

	#deps: ReviewSessionDeps;
	#now: () => number;
	#admin = false;
	#backend: ReviewBackend | null = null;
	#notes: ReviewNote[] = [];
	/** Provisional notes still being stored: a refresh keeps them. */
	#storing: ReviewNote[] = [];
	#loader: NotesLoader | null = null;
	#page: string | null = null;
	#context: number | null = null;
	#readyWaiters: (() => void)[] = [];
	#consoleLog: LogEntry[] = [];
	#requestLog: LogEntry[] = [];
	#captures = new Map<string, Captured>();
	#noteCounter = 0;
	#captureCounter = 0;
	#channel: Channel | null = null;
	#unwatch: (() => void) | null = null;

	constructor(deps: ReviewSessionDeps) {
		this.#deps = deps;
		this.#now = deps.now ?? (() => Date.now());
	}

	/** The notes as last loaded, with those still being stored. */
	get notes(): readonly ReviewNote[] {
		return this.#notes;
	}

	async start(
		target: ReviewTarget,
		address: string,
		loader: NotesLoader,
		colours: ReviewColours,
		admin = false,
		backend?: ReviewBackend
	): Promise<void> {
		// Messages of an earlier start's channel (its browser ends now) never reach this one.
		this.#dropChannel();
		this.#stopWatch();
		this.status = 'starting';
		this.error = '';
		this.#loader = loader;
		this.#admin = admin;
		const store = backend ?? this.#deps.defaultBackend(target);
		this.#backend = store;
		this.#page = null;
		this.#context = null;
		this.#storing = [];
		try {
			this.#notes = await loader();
		} catch {
			this.#notes = [];
		}
		const config = {
			lang: this.#deps.lang(),
			accent: colours.color,
			ink: colours.ink,
			admin
		};
		const overlay = `window.__QUILO_REVIEW__ = ${JSON.stringify(config)};\n${this.#deps.overlay()}`;
		if (admin && store.watch) {
			this.#unwatch = store.watch((finished) => {
				if (finished) void this.refresh();
				else this.#sendNotes();
			});
		}
		const channel: Channel = new Channel((message) => this.#onEvent(channel, message));
		this.#channel = channel;
		try {
			// The site id names the browser profile: the company's id, as text.
			await invoke('iterate_start', {
				site: target.companyId,
				url: address,
				overlay,
				events: channel
			});
		} catch (error) {
			if (this.#channel !== channel) throw error;
			this.#dropChannel();
			this.#stopWatch();
			this.status = 'closed';
			this.#loader = null;
			this.#backend = null;
			this.error = errorMessage(error);
			throw error;
		}
		if (this.#channel !== channel) return;
		this.target = target;
		this.status = 'open';
	}

	/** Brings a note into view on the site. */
	async show(note: ReviewNote): Promise<void> {
		if (this.status !== 'open') return;
		const context = this.#context;
		if (this.#page === null || pagePath(note.url) !== pagePath(this.#page) || context === null) {
			const ready = this.#nextReady();
			try {
				await invoke('iterate_navigate', { url: note.url ?? '' });
			} catch (error) {
				ready.cancel();
				throw error;
			}
			await ready.promise;
		}
		await invoke('iterate_front').catch(() => undefined);
		this.#evaluate(`__quilo.focus(${JSON.stringify(note.id)})`);
	}

	async refresh(): Promise<void> {
		const loader = this.#loader;
		if (loader) {
			try {
				const loaded = await loader();
				if (this.#loader === loader) this.#notes = [...loaded, ...this.#storing];
			} catch {
				// The list stays as it was.
			}
		}
		this.#sendNotes();
	}

	async stop(): Promise<void> {
		this.#close();
	}

	#close(): void {
		if (this.status === 'closed') return;
		this.status = 'closed';
		this.target = null;
		this.#page = null;
		this.#context = null;
		this.#loader = null;
		this.#backend = null;
		this.#captures.clear();
		this.#storing = [];
		this.#stopWatch();
		this.#dropChannel();
		const waiters = this.#readyWaiters;
		this.#readyWaiters = [];
		for (const release of waiters) release();
		void invoke('iterate_stop').catch(() => undefined);
	}

	#dropChannel(): void {
		this.#channel?.close();
		this.#channel = null;
	}

	#stopWatch(): void {
		this.#unwatch?.();
		this.#unwatch = null;
	}

	#nextReady(): { promise: Promise<void>; cancel: () => void } {
		let release: () => void = () => {};
		let timer: ReturnType<typeof setTimeout> | undefined;
		const promise = new Promise<void>((resolve, reject) => {
			release = () => {
				clearTimeout(timer);
				resolve();
			};
			timer = setTimeout(() => {
				this.#readyWaiters = this.#readyWaiters.filter((w) => w !== release);
				reject(new Error(this.#deps.words().slow));
			}, REVIEW_READY_TIMEOUT);
		});
		this.#readyWaiters.push(release);
		return {
			promise,
			cancel: () => {
				clearTimeout(timer);
				this.#readyWaiters = this.#readyWaiters.filter((w) => w !== release);
			}
		};
	}

	#evaluate(expression: string): void {
		if (this.status !== 'open' || this.#context === null) return;
		void invoke('iterate_eval', { expression, context: this.#context }).catch(() => undefined);
	}

	#sendNotes(): void {
		if (this.#page === null) return;
		const backend = this.#backend;
		const claudeOf =
			this.#admin && backend?.claudeOf ? (id: string) => backend.claudeOf!(id) : null;
		const payload = {
			page: pageNotes(this.#notes, this.#page, this.#deps.statusLabel, claudeOf),
			nav: notesNav(this.#notes)
		};
		this.#evaluate(`__quilo.notes(${JSON.stringify(payload)})`);
	}

	#onEvent(channel: Channel, message: unknown): void {
		if (channel !== this.#channel || !isRecord(message)) return;
		const params = isRecord(message.params) ? message.params : {};
		const at = new Date(this.#now()).toISOString();
		switch (message.method) {
			case 'Runtime.bindingCalled':
				this.#onBinding(params);
				return;
			case 'Runtime.consoleAPICalled': {
				if (this.#context !== null && params.executionContextId === this.#context) return;
				const args = Array.isArray(params.args) ? params.args : [];
				const words = args.map((a) =>
					isRecord(a)
						? a.value !== undefined
							? typeof a.value === 'string'
								? a.value
								: JSON.stringify(a.value)
							: text(a.description)
						: ''
				);
				this.#log(this.#consoleLog, {
					at,
					kind: 'console',
					text: words.join(' ').slice(0, LOG_TEXT_LIMIT)
				});
				return;
			}
			case 'Runtime.exceptionThrown': {
				const details = isRecord(params.exceptionDetails) ? params.exceptionDetails : {};
				const exception = isRecord(details.exception) ? details.exception : {};
				const description = text(exception.description) || text(details.text);
				this.#log(this.#consoleLog, {
					at,
					kind: 'exception',
					text: description.slice(0, LOG_TEXT_LIMIT)
				});
				return;
			}
			case 'Network.failed': {
				const status = finite(params.status);
				this.#log(this.#requestLog, {
					at,
					url: text(params.url),
					status: status && status !== 0 ? status : 0,
					error: text(params.error)
				});
				return;
			}
			case 'Page.frameNavigated': {
				const frame = isRecord(params.frame) ? params.frame : {};
				if (typeof frame.url === 'string') this.#page = frame.url;
				this.#consoleLog = [];
				this.#requestLog = [];
				this.#context = null;
				return;
			}
			case 'Target.detachedFromTarget':
			case 'closed':
				this.#close();
				return;
		}
	}

	#log(log: LogEntry[], entry: LogEntry): void {
		log.push(entry);
		if (log.length > LOG_LIMIT) log.splice(0, log.length - LOG_LIMIT);
	}

	#onBinding(params: Record<string, unknown>): void {
		if (typeof params.payload !== 'string') return;
		let message: unknown;
		try {
			message = JSON.parse(params.payload);
		} catch {
			return;
		}
		const context = finite(params.executionContextId);
		if (!isRecord(message) || context === null) return;
		const kind = message.kind;
		if (kind === 'ready') {
			this.#context = context;
			this.#page = text(message.url) || this.#page;
			const waiters = this.#readyWaiters;
			this.#readyWaiters = [];
			for (const release of waiters) release();
			this.#sendNotes();
			return;
		}
		if (typeof kind !== 'string' || !QUESTIONS.has(kind)) return;
		// The id goes back into evaluated text: only a safe whole number is taken.
		const id = message.id;
		if (typeof id !== 'number' || !Number.isSafeInteger(id) || id < 0) return;
		this.#context = context;
		const work = this.#question(kind, message);
		work.then(
			(value) => this.#answer(context, id, true, value ?? null),
			(error) => this.#answer(context, id, false, errorMessage(error))
		);
	}

	#answer(context: number, id: number, ok: boolean, value: unknown): void {
		const expression = `__quilo.answer(${JSON.stringify(id)}, ${ok}, ${JSON.stringify(value)})`;
		void invoke('iterate_eval', { expression, context }).catch(() => undefined);
	}

	async #question(kind: string, message: Record<string, unknown>): Promise<unknown> {
		const ended = () => new Error(this.#deps.words().ended);
		switch (kind) {
			case 'capture':
				return this.#capture(message);
			case 'save':
				return this.#save(message);
			case 'act': {
				const backend = this.#backend;
				if (!backend) throw ended();
				await backend.act(text(message.note), text(message.act), text(message.text));
				await this.refresh();
				return null;
			}
			case 'claude': {
				const backend = this.#backend;
				const id = text(message.note);
				const note = this.#notes.find((n) => n.id === id);
				if (!this.#admin || !backend?.claude || !note || id.startsWith('tmp-')) throw ended();
				await backend.claude(note, text(message.steer));
				return true;
			}
			case 'go': {
				const id = text(message.note);
				const note = this.#notes.find((n) => n.id === id);
				if (note) queueMicrotask(() => void this.show(note).catch(() => undefined));
				return true;
			}
		}
		return null;
	}

	async #capture(message: Record<string, unknown>): Promise<string> {
		const window = fromBase64(await invoke<string>('iterate_screenshot', { clip: null }));
		const rect = readRect(message.rect);
		let element: Uint8Array | null = null;
		if (rect) {
			const [width, height] = readSize(message.viewport, 'width', 'height');
			const [x, y] = readSize(message.scroll, 'x', 'y');
			const clip = captureClip(rect, { width, height }, { x, y });
			if (clip) {
				try {
					element = fromBase64(await invoke<string>('iterate_screenshot', { clip }));
				} catch {
					element = null;
				}
			}
		}
		const id = `capture-${++this.#captureCounter}`;
		this.#captures.set(id, { window, element });
		while (this.#captures.size > CAPTURES_KEPT) {
			const oldest = this.#captures.keys().next().value as string;
			this.#captures.delete(oldest);
		}
		return id;
	}

	#save(message: Record<string, unknown>): { id: string } {
		const backend = this.#backend;
		if (!backend) throw new Error(this.#deps.words().ended);
		const now = this.#now();
		const data: Record<string, unknown> = {
			note: text(message.note),
			type: message.type,
			severity: message.severity,
			url: message.url,
			title: message.title,
			window: message.window,
			element: message.element,
			consoleErrors: recentLog(this.#consoleLog, now),
			failedRequests: recentLog(this.#requestLog, now)
		};
		const captureId = text(message.capture);
		const capture = this.#captures.get(captureId) ?? null;
		this.#captures.delete(captureId);
		const provisional = {
			...data,
			id: `tmp-${++this.#noteCounter}`,
			createdAt: Math.floor(now / 1000),
			authorRole: this.#admin ? 'admin' : 'client',
			status: 'open',
			resolution: null,
			replies: [],
			attachments: [],
			element: isRecord(data.element) ? data.element : null,
			url: typeof data.url === 'string' ? data.url : null,
			type: text(data.type),
			severity: text(data.severity),
			title: text(data.title)
		} as unknown as ReviewNote;
		this.#storing.push(provisional);
		this.#notes = [...this.#notes, provisional];
		this.#sendNotes();
		void this.#store(backend, provisional, data, capture);
		return { id: provisional.id };
	}

	async #store(
		backend: ReviewBackend,
		provisional: ReviewNote,
		data: Record<string, unknown>,
		capture: Captured | null
	): Promise<void> {
		try {
			const id = await backend.create(data);
			if (capture) {
				await backend.attach(id, 'window', capture.window).catch(() => undefined);
				if (capture.element)
					await backend.attach(id, 'element', capture.element).catch(() => undefined);
			}
		} catch (error) {
			this.#notes = this.#notes.filter((n) => n !== provisional);
			const say = this.#deps.words().notSaved + errorMessage(error);
			this.#evaluate(`__quilo.say(${JSON.stringify(say)})`);
		} finally {
			this.#storing = this.#storing.filter((n) => n !== provisional);
		}
		await this.refresh();
	}
}
