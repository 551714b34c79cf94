// The state of one shown archive screen: setup and refresh, the document list
// and its periodic loads, filters and full-text search, the tagging queue, the
// terms that are always hidden, and the settings' busy flags. Texts are the
// screen's business: actions report through `notify` with values, not texts.
import type { ArchiveApi } from './api';
import type { ChatState } from './chat.svelte';
import { filterDocuments, filtersActive, type Filters, type KindFilter } from './logic';
import type { ArchiveDocument, ArchiveStatus, Progress } from './records';

export type SetupState = 'idle' | 'installing' | 'starting' | 'ready' | 'failed';
export type TermsState = 'loading' | 'ready' | 'failed';
export type Tab = 'ask' | 'documents';

/** Thrown by the refresh when a reinstall still leaves an outdated engine. */
export const ENGINE_OUTDATED = 'engineOutdated';

export interface ScreenDeps {
	api: ArchiveApi;
	chat: ChatState;
	companyId: string;
	instance: string;
	language: () => 'it' | 'en';
	claudeReady: () => boolean;
	timers?: {
		setTimeout: (fn: () => void, ms: number) => unknown;
		clearTimeout: (handle: unknown) => void;
	};
	log?: (...values: unknown[]) => void;
}

export const errorText = (failure: unknown): string =>
	typeof failure === 'string'
		? failure
		: failure instanceof Error
			? failure.message
			: String(failure);

const FAST_MS = 2_000;
const SLOW_MS = 20_000;
const SEARCH_WAIT_MS = 300;

export class ArchiveScreenState {
	status: ArchiveStatus | null = $state(null);
	setup: SetupState = $state('idle');
	/** A text, or ENGINE_OUTDATED for the dictionary's text. */
	setupError: string | null = $state(null);
	progress: Progress | null = $state(null);
	notebook: string | null = $state(null);
	documents: ArchiveDocument[] | null = $state.raw(null);
	filters: Filters = $state({ search: '', kind: 'all', tags: [] });
	hits: Map<string, string> = $state.raw(new Map());
	termsText = $state('');
	terms: TermsState = $state('loading');
	termsLoad = 0;

	readonly shown = $derived(
		this.documents ? filterDocuments(this.documents, this.filters, this.hits) : []
	);
	readonly filtering = $derived(filtersActive(this.filters));
	readonly working = $derived(
		(this.documents ?? []).some((d) => d.status === 'queued' || d.status === 'processing')
	);

	// The tagging queue.
	queued = new Set<string>();
	queue: string[] = [];
	tagging = false;
	generation = 0;

	readonly deps: ScreenDeps;
	#refreshing: Promise<void> | null = null;
	#timer: unknown = null;
	#loading = false;
	#searchTimer: unknown = null;
	#searchSeq = 0;
	#termsWaiters: (() => void)[] = [];
	#closed = false;

	constructor(deps: ScreenDeps) {
		this.deps = deps;
	}

	get #timers() {
		return (
			this.deps.timers ?? {
				setTimeout: (fn: () => void, ms: number) => globalThis.setTimeout(fn, ms),
				clearTimeout: (h: unknown) => globalThis.clearTimeout(h as number)
			}
		);
	}

	get #log() {
		return this.deps.log ?? ((...values: unknown[]) => console.error(...values));
	}

	/** Whether the setup card shows: nothing is installed yet. */
	get nothingInstalled(): boolean {
		return !this.status?.version || !this.status.modelsReady;
	}

	/** One refresh at a time: a second call while one runs waits for it. */
	refresh(): Promise<void> {
		if (!this.#refreshing)
			this.#refreshing = this.#refresh().finally(() => (this.#refreshing = null));
		return this.#refreshing;
	}

	async #refresh(): Promise<void> {
		const { api, chat } = this.deps;
		this.setupError = null;
		let status: ArchiveStatus;
		try {
			status = await api.status();
		} catch (failure) {
			this.setup = 'failed';
			this.setupError = errorText(failure);
			return;
		}
		this.status = status;
		if (!status.supported) return;
		if (!status.version || !status.modelsReady) {
			this.setup = 'idle';
			return;
		}
		try {
			if (status.outdated) {
				await api.stop();
				this.setup = 'installing';
				await api.install((p) => (this.progress = p));
				this.progress = null;
				this.status = status = await api.status();
				if (status.outdated) throw ENGINE_OUTDATED;
			}
			this.setup = 'starting';
			await api.start(this.deps.language());
			this.notebook = await api.notebooks();
			chat.notebook = this.notebook;
			if (status.localOn) chat.model = 'local';
			else if (chat.model === 'local') chat.model = 'haiku';
			await this.loadDocuments(true);
			this.setup = 'ready';
			this.#schedule();
		} catch (failure) {
			this.progress = null;
			this.setup = 'failed';
			this.setupError = errorText(failure);
		}
	}

	/** The setup button: install, then refresh. */
	async install(): Promise<void> {
		this.setup = 'installing';
		this.setupError = null;
		try {
			await this.deps.api.install((p) => (this.progress = p));
			this.progress = null;
		} catch (failure) {
			this.progress = null;
			this.setup = 'failed';
			this.setupError = errorText(failure);
			return;
		}
		await this.refresh();
	}

	/** Loads the documents of the notebook; `strict` lets a failure through (the refresh's). */
	async loadDocuments(strict = false): Promise<void> {
		const notebook = this.notebook;
		if (notebook === null) return;
		this.#loading = true;
		try {
			this.documents = await this.deps.api.documents(notebook);
		} catch (failure) {
			this.#loading = false;
			if (strict) throw failure;
			// A failed periodic load keeps the timer going with the list it has.
			this.#schedule();
			return;
		} finally {
			this.#loading = false;
		}
		for (const d of this.documents) if (d.status === 'ready' && !d.summary) this.offer(d.id);
		this.#schedule();
	}

	/** Loads again every 2 s while a document is being read, every 20 s while sync is on. */
	#schedule(): void {
		if (this.#timer !== null) {
			this.#timers.clearTimeout(this.#timer);
			this.#timer = null;
		}
		if (this.#closed) return;
		const wait = this.working
			? FAST_MS
			: this.status?.syncOn && this.setup === 'ready'
				? SLOW_MS
				: null;
		if (wait === null) return;
		this.#timer = this.#timers.setTimeout(() => {
			this.#timer = null;
			if (this.#loading) return this.#schedule();
			void this.loadDocuments();
		}, wait);
	}

	/** The search text changed: hits follow 300 ms after the last change; only the latest search counts. */
	searchChanged(): void {
		const seq = ++this.#searchSeq;
		if (this.#searchTimer !== null) this.#timers.clearTimeout(this.#searchTimer);
		this.#searchTimer = null;
		const q = this.filters.search.trim();
		if (q.length < 2 || this.notebook === null || this.setup !== 'ready') {
			this.hits = new Map();
			return;
		}
		const notebook = this.notebook;
		this.#searchTimer = this.#timers.setTimeout(async () => {
			this.#searchTimer = null;
			let found: Map<string, string>;
			try {
				const hits = await this.deps.api.search(notebook, q);
				found = new Map();
				for (const h of hits) if (!found.has(h.documentId)) found.set(h.documentId, h.text);
			} catch {
				found = new Map();
			}
			if (seq === this.#searchSeq) this.hits = found;
		}, SEARCH_WAIT_MS);
	}

	setKind(kind: KindFilter): void {
		this.filters.kind = kind;
	}

	toggleTag(tag: string): void {
		const tags = this.filters.tags;
		this.filters.tags = tags.includes(tag) ? tags.filter((t) => t !== tag) : [...tags, tag];
	}

	clearFilters(): void {
		this.filters = { search: '', kind: 'all', tags: [] };
		this.searchChanged();
	}

	// The terms that are always hidden.
	async loadTerms(): Promise<void> {
		const load = ++this.termsLoad;
		this.terms = 'loading';
		this.deps.chat.terms = [];
		this.termsText = '';
		try {
			const list = await this.deps.api.terms(this.deps.companyId, this.deps.instance);
			if (load !== this.termsLoad) return;
			this.deps.chat.terms = list;
			this.termsText = list.join('\n');
			this.terms = 'ready';
			for (const d of this.documents ?? [])
				if (d.status === 'ready' && !d.summary) this.offer(d.id);
			void this.#runQueue();
		} catch (failure) {
			if (load !== this.termsLoad) return;
			this.#log('archivio: terms not loaded', failure);
			this.terms = 'failed';
		} finally {
			if (load === this.termsLoad) this.#wakeTermsWaiters();
		}
	}

	#wakeTermsWaiters(): void {
		const waiters = this.#termsWaiters;
		this.#termsWaiters = [];
		for (const w of waiters) w();
	}

	#termsSettled(): Promise<void> {
		if (this.terms !== 'loading') return Promise.resolve();
		return new Promise((ok) => this.#termsWaiters.push(ok));
	}

	/** Saves the terms: the server's answer is the list in force. */
	async saveTerms(): Promise<string[]> {
		const list = this.termsText.split('\n');
		const stored = await this.deps.api.setTerms(this.deps.companyId, this.deps.instance, list);
		this.deps.chat.terms = stored;
		this.termsText = stored.join('\n');
		return stored;
	}

	// The tagging queue.
	offer(id: string): void {
		if (this.queued.has(id) || !this.deps.claudeReady()) return;
		this.queued.add(id);
		this.queue.push(id);
		void this.#runQueue();
	}

	async #runQueue(): Promise<void> {
		if (this.tagging) return;
		this.tagging = true;
		let wrote = false;
		try {
			await this.#termsSettled();
			if (this.terms !== 'ready') return;
			while (this.queue.length > 0) {
				const id = this.queue.shift()!;
				if (this.terms !== 'ready') {
					this.queue.unshift(id);
					return;
				}
				const generation = this.generation;
				const keep = this.documents?.find((d) => d.id === id)?.tags ?? [];
				try {
					if (
						await this.deps.api.autotag(
							id,
							this.deps.language(),
							[...keep],
							[...this.deps.chat.terms]
						)
					)
						wrote = true;
				} catch (failure) {
					if (generation === this.generation)
						this.#log('archivio: tags not written for', id, failure);
					else this.queued.delete(id);
				}
			}
		} finally {
			this.tagging = false;
		}
		if (wrote) await this.loadDocuments();
	}

	/** Leaving the screen or switching company or instance. */
	cancelTagging(): void {
		this.generation++;
		for (const id of this.queue) this.queued.delete(id);
		this.queue = [];
		if (this.tagging) void this.deps.api.autotagStop().catch(() => {});
	}

	/** The screen went away: timers end, the question and tagging stop. */
	close(): void {
		this.#closed = true;
		if (this.#timer !== null) this.#timers.clearTimeout(this.#timer);
		if (this.#searchTimer !== null) this.#timers.clearTimeout(this.#searchTimer);
		this.#timer = this.#searchTimer = null;
		this.#searchSeq++;
		this.deps.chat.stop();
		this.cancelTagging();
	}

	/** Removal of the engine: the question stops, the list and notebook are forgotten, then refresh. */
	async removeEngine(data: boolean): Promise<string | null> {
		this.deps.chat.stop();
		let failure: string | null = null;
		try {
			await this.deps.api.remove(data);
		} catch (error) {
			failure = errorText(error);
		}
		// "Delete all" also deleted the conversations' maps: the open conversation
		// could otherwise have its placeholders revealed with other names.
		if (data) this.deps.chat.newConversation();
		this.documents = null;
		this.notebook = null;
		this.deps.chat.notebook = null;
		await this.refresh();
		return failure;
	}
}
