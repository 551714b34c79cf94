// The quotes screen's state: the view and the list with their generation
// numbers (only the newest answer of each kind is applied), the search wait,
// paging, the figures' bookkeeping, creating, saving and deleting quotes, and
// drafting a quote from a request's text.
import type { Draft } from './draft';
import { draftQuote } from './draft';
import { errorText, type Notify, type QuotesEnv } from './env';
import { countQuote, emptyStats, quoteStats } from './figures';
import { quoteQuery, type CreateBody } from './quotes-api';
import type { Quote, QuoteSettings, QuoteSort, QuoteStats, QuoteStatus, QuotesView } from './types';

export const PAGE = 50;
export const SEARCH_WAIT_MS = 250;

export type StatusFilter = 'all' | QuoteStatus;
export type QuotesTab = 'quotes' | 'catalog' | 'settings' | 'easyfatt';

export interface OpenQuote {
	quote: Quote;
	unmatched: string[];
	/** Changes whenever another quote is opened: the editor is rebuilt on it. */
	key: number;
}

/** Where a quote lives: a company and one activation of the module. */
export interface Target {
	company: string;
	instance: string;
}

export interface ScreenWords {
	deleted(): string;
	settingsSaved(): string;
}

const copyStats = (stats: QuoteStats): QuoteStats => ({
	count: stats.count,
	byStatus: {
		draft: { ...stats.byStatus.draft },
		sent: { ...stats.byStatus.sent },
		accepted: { ...stats.byStatus.accepted },
		rejected: { ...stats.byStatus.rejected }
	}
});

export class QuotesScreenState {
	companyId = $state('');
	instance = $state('');
	view: QuotesView | null = $state(null);
	error: string | null = $state(null);
	tab: QuotesTab = $state('quotes');
	status: StatusFilter = $state('all');
	search = $state('');
	sort: QuoteSort = $state('recent');
	quotes: Quote[] = $state([]);
	total = $state(0);
	stats: QuoteStats = $state(emptyStats());
	listLoading = $state(false);
	open: OpenQuote | null = $state(null);
	creating = $state(false);
	dialogOpen = $state(false);
	dialogText = $state('');
	drafting = $state(false);

	/**
	 * The open editor's leave guard: runs the action at once when the editor
	 * holds no unsaved changes, else asks first. Set by the editor while it is shown.
	 */
	leaveGuard: ((action: () => void) => void) | null = null;

	#viewGeneration = 0;
	#listGeneration = 0;
	#searchTimer: ReturnType<typeof setTimeout> | null = null;
	#creationEnded: Promise<void> = Promise.resolve();
	#openCount = 0;

	constructor(
		private readonly env: QuotesEnv,
		private readonly notify: Notify,
		private readonly words: ScreenWords
	) {}

	get target(): Target {
		return { company: this.companyId, instance: this.instance };
	}

	/** True while the screen shows this activation. */
	shows(target: Target): boolean {
		return target.company === this.companyId && target.instance === this.instance;
	}

	/** The list's query for an offset: limit 50, the current sort, no status for "all". */
	queryAt(offset: number): string {
		return quoteQuery({
			q: this.search,
			status: this.status === 'all' ? null : this.status,
			sort: this.sort,
			limit: PAGE,
			offset
		});
	}

	/** Entry, and every change of company or activation. */
	enter(company: string, instance: string): void {
		this.companyId = company;
		this.instance = instance;
		this.view = null;
		this.open = null;
		this.leaveGuard = null;
		this.#listGeneration++;
		this.listLoading = false;
		this.cancelSearch();
		void this.load();
	}

	async load(): Promise<void> {
		const generation = ++this.#viewGeneration;
		const { company, instance } = this.target;
		try {
			const view = await this.env.api.view(company, instance, this.queryAt(0));
			if (generation !== this.#viewGeneration) return;
			this.view = view;
			this.quotes = view.quotes;
			this.total = view.total ?? view.quotes.length;
			this.stats = view.stats ? copyStats(view.stats) : quoteStats(view.quotes);
			this.error = null;
		} catch (error) {
			if (generation === this.#viewGeneration) this.error = errorText(error);
		}
	}

	/** The first page again (`next` false), or the page after the quotes shown. */
	async refresh(next = false): Promise<void> {
		const generation = ++this.#listGeneration;
		this.listLoading = true;
		const { company, instance } = this.target;
		try {
			const answer = await this.env.api.list(
				company,
				instance,
				this.queryAt(next ? this.quotes.length : 0)
			);
			if (generation !== this.#listGeneration) return;
			if (next) {
				const shown = new Set(this.quotes.map((q) => q.id));
				this.quotes = [...this.quotes, ...answer.quotes.filter((q) => !shown.has(q.id))];
			} else {
				this.quotes = answer.quotes;
			}
			this.total =
				answer.total ?? (next ? Math.max(this.total, this.quotes.length) : this.quotes.length);
			if (answer.stats) this.stats = copyStats(answer.stats);
		} catch (error) {
			if (generation === this.#listGeneration) this.notify.error(errorText(error));
		} finally {
			if (generation === this.#listGeneration) this.listLoading = false;
		}
	}

	/** A change of search, filter or sort: the first page 250 ms after the last one. */
	scheduleRefresh(): void {
		this.cancelSearch();
		this.#searchTimer = setTimeout(() => {
			this.#searchTimer = null;
			void this.refresh();
		}, SEARCH_WAIT_MS);
	}

	cancelSearch(): void {
		if (this.#searchTimer !== null) clearTimeout(this.#searchTimer);
		this.#searchTimer = null;
	}

	setSearch(text: string): void {
		this.search = text;
		this.scheduleRefresh();
	}
	setStatus(status: StatusFilter): void {
		this.status = status;
		this.scheduleRefresh();
	}
	setSort(sort: QuoteSort): void {
		this.sort = sort;
		this.scheduleRefresh();
	}

	/** Opens a quote in the editor; `guarded` asks the open editor first (its unsaved changes). */
	openQuote(quote: Quote, unmatched: string[] = [], guarded = false): void {
		const show = () => {
			this.open = { quote, unmatched, key: ++this.#openCount };
			this.tab = 'quotes';
		};
		if (guarded && this.open && this.leaveGuard) this.leaveGuard(show);
		else show();
	}

	close(): void {
		this.open = null;
		this.leaveGuard = null;
	}

	/** The "new" button and the editor's duplicate: only with a view and no creation running. */
	async create(body: CreateBody = {}): Promise<void> {
		if (!this.view || this.creating) return;
		await this.#create(this.target, body, [], false);
	}

	/**
	 * A finished draft's quote: created in the activation it was drafted for,
	 * after any creation still running, and opened through the editor's leave
	 * guard (only while that activation is shown).
	 */
	async createDrafted(target: Target, draft: Draft): Promise<void> {
		while (this.creating) await this.#creationEnded;
		await this.#create(
			target,
			{ customer: draft.customer, lines: draft.lines.map((entry) => entry.line) },
			draft.lines.filter((entry) => !entry.matched).map((entry) => entry.asked),
			true
		);
	}

	async #create(target: Target, body: CreateBody, unmatched: string[], fromDraft: boolean) {
		this.creating = true;
		let ended = () => {};
		this.#creationEnded = new Promise((resolve) => (ended = resolve));
		try {
			const quote = await this.env.api.create(target.company, target.instance, body);
			if (this.shows(target) && this.view) {
				this.quotes = [quote, ...this.quotes.filter((q) => q.id !== quote.id)];
				this.total += 1;
				countQuote(this.stats, quote, 1);
				this.openQuote(quote, unmatched, fromDraft);
			}
		} catch (error) {
			this.notify.error(errorText(error));
		} finally {
			this.creating = false;
			ended();
		}
	}

	/** The copy still listed (or open) under this id, for the figures. */
	#oldCopy(id: string): Quote | null {
		return (
			this.quotes.find((q) => q.id === id) ?? (this.open?.quote.id === id ? this.open.quote : null)
		);
	}

	async save(quote: Quote): Promise<boolean> {
		const target = this.target;
		try {
			const saved = await this.env.api.update(target.company, target.instance, quote.id, {
				customer: quote.customer,
				lines: quote.lines,
				notes: quote.notes,
				validUntil: quote.validUntil,
				status: quote.status
			});
			if (!this.shows(target)) return true;
			const old = this.#oldCopy(quote.id);
			if (old) countQuote(this.stats, old, -1);
			countQuote(this.stats, saved, 1);
			this.quotes = this.quotes.map((q) => (q.id === saved.id ? saved : q));
			if (this.open?.quote.id === saved.id) this.open.quote = saved;
			return true;
		} catch (error) {
			this.notify.error(errorText(error));
			return false;
		}
	}

	async remove(id: string): Promise<boolean> {
		const target = this.target;
		try {
			await this.env.api.remove(target.company, target.instance, id);
		} catch (error) {
			this.notify.error(errorText(error));
			return false;
		}
		if (this.shows(target)) {
			const old = this.#oldCopy(id);
			if (old) countQuote(this.stats, old, -1);
			this.quotes = this.quotes.filter((q) => q.id !== id);
			this.total = Math.max(0, this.total - 1);
			this.close();
		}
		this.notify.success(this.words.deleted());
		return true;
	}

	async saveSettings(settings: QuoteSettings): Promise<boolean> {
		const target = this.target;
		try {
			await this.env.api.settings(target.company, target.instance, settings);
		} catch (error) {
			this.notify.error(errorText(error));
			return false;
		}
		if (this.shows(target) && this.view) this.view.settings = settings;
		this.notify.success(this.words.settingsSaved());
		return true;
	}

	pdf(quote: Quote): Promise<Uint8Array> {
		return this.env.api.pdf(this.companyId, this.instance, quote.id, this.env.brand());
	}

	/** The request dialog's "prepare the draft". */
	async draft(): Promise<void> {
		const view = this.view;
		if (!view || this.drafting || !this.dialogText.trim()) return;
		this.drafting = true;
		const target = this.target;
		const text = this.dialogText;
		try {
			let draft: Draft;
			try {
				draft = await draftQuote(this.env.draft, target.company, text, view.settings);
			} catch (error) {
				this.notify.error(errorText(error));
				return;
			}
			// The dialog may hold another request by now (typed after this one
			// started): only the text that was drafted goes away.
			if (this.dialogText === text) {
				this.dialogOpen = false;
				this.dialogText = '';
			}
			await this.createDrafted(target, draft);
		} finally {
			this.drafting = false;
		}
	}
}
