import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Notify, QuotesEnv } from './env';
import type { QuotesApi } from './quotes-api';
import { QuotesScreenState } from './screen-state.svelte';
import { readQuote, readSettings, type Quote, type QuotesView } from './types';

/** A promise settled from the test. */
function deferred<T>() {
	let resolve!: (value: T) => void;
	let reject!: (error: unknown) => void;
	const promise = new Promise<T>((ok, no) => {
		resolve = ok;
		reject = no;
	});
	return { promise, resolve, reject };
}

const q = (id: string, extra: Record<string, unknown> = {}): Quote =>
	readQuote({
		id,
		number: Number(id.replace(/\D/g, '')) || 1,
		year: 2025,
		status: 'draft',
		...extra
	});

const view = (quotes: Quote[], extra: Partial<QuotesView> = {}): QuotesView => ({
	settings: readSettings({ prefix: 'P-', vat: 22, priceField: 'net1' }),
	catalog: { count: 3 },
	quotes,
	...extra
});

let calls: string[];
let api: { [K in keyof QuotesApi]: ReturnType<typeof vi.fn> };
let notify: { success: ReturnType<typeof vi.fn>; error: ReturnType<typeof vi.fn> };
let draftInvoke: ReturnType<typeof vi.fn<(args: unknown) => Promise<unknown>>>;

function screen() {
	const env: QuotesEnv = {
		api: api as unknown as QuotesApi,
		catalog: { search: vi.fn() },
		draft: {
			token: async () => 'tok',
			apiOrigin: () => 'http://localhost:8787',
			invoke: (args) => draftInvoke(args)
		},
		saveDownload: vi.fn(),
		reveal: vi.fn(),
		copyText: vi.fn(),
		brand: () => '#a0522d'
	};
	return new QuotesScreenState(env, notify as unknown as Notify, {
		deleted: () => 'deleted',
		settingsSaved: () => 'Settings: saved.'
	});
}

const flush = () => new Promise((ok) => setTimeout(ok, 0));

beforeEach(() => {
	calls = [];
	notify = { success: vi.fn(), error: vi.fn() };
	draftInvoke = vi.fn();
	api = {
		view: vi.fn(async (co: string, inst: string, query: string) => {
			calls.push(`view ${co}/${inst}${query}`);
			return view([q('q1', { status: 'sent', totalCents: 500 })]);
		}),
		list: vi.fn(),
		settings: vi.fn(async () => undefined),
		create: vi.fn(async (co: string, inst: string) => {
			calls.push(`create ${co}/${inst}`);
			return q('new9');
		}),
		update: vi.fn(async (_co: string, _inst: string, id: string, body: Record<string, unknown>) =>
			q(id, { ...body, totalCents: 900 })
		),
		remove: vi.fn(async () => undefined),
		easyfatt: vi.fn(),
		newEasyfatt: vi.fn(),
		pdf: vi.fn()
	};
});
afterEach(() => vi.useRealTimers());

describe('loading', () => {
	it('asks the view with limit 50 and the sort; without total and stats counts its quotes', async () => {
		const s = screen();
		s.enter('42', 'qu-1');
		await flush();
		expect(calls).toEqual(['view 42/qu-1?sort=recent&limit=50']);
		expect(s.total).toBe(1);
		expect(s.stats.byStatus.sent).toEqual({ n: 1, cents: 500 });
	});

	it('drops a view answer that arrives after a newer load', async () => {
		const first = deferred<QuotesView>();
		const second = deferred<QuotesView>();
		api.view.mockReturnValueOnce(first.promise).mockReturnValueOnce(second.promise);
		const s = screen();
		s.enter('42', 'a');
		s.enter('42', 'b');
		second.resolve(view([q('b1')], { total: 7 }));
		await flush();
		first.resolve(view([q('a1')], { total: 3 }));
		await flush();
		expect(s.quotes.map((x) => x.id)).toEqual(['b1']);
		expect(s.total).toBe(7);
	});

	it('a failed first load keeps its message; a stale failure is ignored', async () => {
		const first = deferred<QuotesView>();
		api.view.mockReturnValueOnce(first.promise).mockRejectedValueOnce(new Error('quilo-api 500'));
		const s = screen();
		s.enter('42', 'a');
		s.enter('42', 'b');
		await flush();
		first.reject(new Error('old'));
		await flush();
		expect(s.error).toBe('quilo-api 500');
	});
});

describe('list', () => {
	it('drops a stale list answer and keeps the newer one; the flag follows the newest', async () => {
		const s = screen();
		s.enter('42', 'qu-1');
		await flush();
		const older = deferred<{ quotes: Quote[]; total: number; stats: null }>();
		const newer = deferred<{ quotes: Quote[]; total: number; stats: null }>();
		api.list.mockReturnValueOnce(older.promise).mockReturnValueOnce(newer.promise);
		void s.refresh();
		void s.refresh();
		newer.resolve({ quotes: [q('n1')], total: 1, stats: null });
		await flush();
		expect(s.listLoading).toBe(false);
		older.resolve({ quotes: [q('o1')], total: 1, stats: null });
		await flush();
		expect(s.quotes.map((x) => x.id)).toEqual(['n1']);
	});

	it('the next page asks from the number shown and skips quotes already shown', async () => {
		const s = screen();
		s.enter('42', 'qu-1');
		await flush();
		api.list.mockResolvedValueOnce({ quotes: [q('q1'), q('q2')], total: 2, stats: null });
		await s.refresh(true);
		expect(api.list).toHaveBeenLastCalledWith('42', 'qu-1', '?sort=recent&limit=50&offset=1');
		expect(s.quotes.map((x) => x.id)).toEqual(['q1', 'q2']);
	});

	it('search, filter and sort refresh once, 250 ms after the last change', async () => {
		vi.useFakeTimers();
		const s = screen();
		s.enter('42', 'qu-1');
		await vi.advanceTimersByTimeAsync(0);
		api.list.mockResolvedValue({ quotes: [], total: 0, stats: null });
		s.setSearch('r');
		s.setSearch('ro');
		await vi.advanceTimersByTimeAsync(200);
		s.setStatus('sent');
		s.setSearch('ros');
		await vi.advanceTimersByTimeAsync(249);
		expect(api.list).not.toHaveBeenCalled();
		await vi.advanceTimersByTimeAsync(1);
		expect(api.list.mock.calls).toEqual([
			['42', 'qu-1', '?q=ros&status=sent&sort=recent&limit=50']
		]);
	});

	it('a failed list shows its message and keeps the shown quotes', async () => {
		const s = screen();
		s.enter('42', 'qu-1');
		await flush();
		api.list.mockRejectedValueOnce(new Error('down'));
		await s.refresh();
		expect(notify.error).toHaveBeenCalledWith('down');
		expect(s.quotes.map((x) => x.id)).toEqual(['q1']);
	});
});

describe('changes', () => {
	it('create puts the quote first, counts it and opens it; a second press while creating is ignored', async () => {
		const s = screen();
		s.enter('42', 'qu-1');
		await flush();
		const one = s.create({});
		const two = s.create({});
		await Promise.all([one, two]);
		expect(api.create).toHaveBeenCalledTimes(1);
		expect(s.quotes.map((x) => x.id)).toEqual(['new9', 'q1']);
		expect([s.total, s.stats.count, s.stats.byStatus.draft.n]).toEqual([2, 2, 1]);
		expect(s.open?.quote.id).toBe('new9');
	});

	it('save moves the figures from the old copy to the answer', async () => {
		const s = screen();
		s.enter('42', 'qu-1');
		await flush();
		const ok = await s.save({ ...s.quotes[0]!, status: 'accepted' });
		expect(ok).toBe(true);
		expect(s.stats.byStatus.sent).toEqual({ n: 0, cents: 0 });
		expect(s.stats.byStatus.accepted).toEqual({ n: 1, cents: 900 });
		expect(s.stats.count).toBe(1);
	});

	it('a failed save or delete answers false and changes nothing', async () => {
		const s = screen();
		s.enter('42', 'qu-1');
		await flush();
		api.update.mockRejectedValueOnce(new Error('nope'));
		api.remove.mockRejectedValueOnce(new Error('gone'));
		expect(await s.save(s.quotes[0]!)).toBe(false);
		expect(await s.remove('q1')).toBe(false);
		expect(notify.error.mock.calls).toEqual([['nope'], ['gone']]);
		expect([s.total, s.stats.count]).toEqual([1, 1]);
	});

	it('delete counts out, never takes the total below 0, and closes the editor', async () => {
		const s = screen();
		s.enter('42', 'qu-1');
		await flush();
		s.total = 0;
		s.openQuote(s.quotes[0]!);
		expect(await s.remove('q1')).toBe(true);
		expect([s.total, s.stats.count, s.quotes.length, s.open]).toEqual([0, 0, 0, null]);
		expect(notify.success).toHaveBeenCalledWith('deleted');
	});
});

describe('drafts', () => {
	const answer = {
		answer: { customer: { name: 'Anna' }, items: [{ asked: 'lampade', qty: 2 }] },
		products: []
	};

	it('calls the command with the catalogue address and the token; creates with the unmatched words', async () => {
		draftInvoke.mockResolvedValue(answer);
		const s = screen();
		s.enter('gid://shopify/Company/42', 'qu-1');
		await flush();
		s.dialogOpen = true;
		s.dialogText = 'Servono due lampade';
		await s.draft();
		expect(draftInvoke).toHaveBeenCalledWith({
			text: 'Servono due lampade',
			url: 'http://localhost:8787/app/catalog/42/mcp',
			token: 'tok'
		});
		expect(api.create.mock.calls[0]?.[2]).toEqual({
			customer: { company: '', name: 'Anna', vat: '', email: '', phone: '', address: '' },
			lines: [{ code: '', description: 'lampade', qty: 2, um: '', price: 0, discount: 0, vat: 22 }]
		});
		expect(s.open?.unmatched).toEqual(['lampade']);
		expect([s.dialogOpen, s.dialogText, s.drafting]).toEqual([false, '', false]);
	});

	it.each([
		[
			'the command fails',
			() => draftInvoke.mockRejectedValue('Claude Code non ha finito la bozza')
		],
		['items is not a list', () => draftInvoke.mockResolvedValue({ answer: { items: {} } })]
	])('%s: an error toast, the dialog keeps its text', async (_name, arrange) => {
		arrange();
		const s = screen();
		s.enter('42', 'qu-1');
		await flush();
		s.dialogOpen = true;
		s.dialogText = 'testo';
		await s.draft();
		expect(notify.error).toHaveBeenCalledTimes(1);
		expect([s.dialogOpen, s.dialogText, s.drafting]).toEqual([true, 'testo', false]);
		expect(api.create).not.toHaveBeenCalled();
	});

	it('a draft that ends while another creation runs creates its quote once that one ends', async () => {
		const running = deferred<Quote>();
		api.create.mockReturnValueOnce(running.promise).mockResolvedValueOnce(q('d7'));
		draftInvoke.mockResolvedValue(answer);
		const s = screen();
		s.enter('42', 'qu-1');
		await flush();
		const blank = s.create({});
		s.dialogText = 'Servono due lampade';
		const drafting = s.draft();
		await flush();
		expect(api.create).toHaveBeenCalledTimes(1);
		running.resolve(q('b5'));
		await Promise.all([blank, drafting]);
		expect(api.create).toHaveBeenCalledTimes(2);
		expect(s.quotes.map((x) => x.id)).toEqual(['d7', 'b5', 'q1']);
		expect(s.open?.quote.id).toBe('d7');
	});

	it('a draft that ends after the screen moved creates in its own activation and opens nothing', async () => {
		const run = deferred<unknown>();
		draftInvoke.mockReturnValue(run.promise);
		const s = screen();
		s.enter('42', 'qu-1');
		await flush();
		s.dialogText = 'Servono due lampade';
		const drafting = s.draft();
		s.enter('77', 'qu-9');
		await flush();
		run.resolve(answer);
		await drafting;
		expect(calls.filter((c) => c.startsWith('create'))).toEqual(['create 42/qu-1']);
		expect(s.quotes.map((x) => x.id)).toEqual(['q1']);
		expect(s.open).toBeNull();
		expect(s.total).toBe(1);
	});

	it('a draft that ends while the editor holds changes opens through its leave guard', async () => {
		draftInvoke.mockResolvedValue(answer);
		const s = screen();
		s.enter('42', 'qu-1');
		await flush();
		s.openQuote(s.quotes[0]!);
		const held: Array<() => void> = [];
		s.leaveGuard = (action) => held.push(action);
		s.dialogText = 'Servono due lampade';
		await s.draft();
		expect(s.quotes.map((x) => x.id)).toEqual(['new9', 'q1']);
		expect(s.open?.quote.id).toBe('q1');
		expect(held).toHaveLength(1);
		held[0]!();
		expect(s.open?.quote.id).toBe('new9');
		expect(s.open?.unmatched).toEqual(['lampade']);
	});

	it('no token: the sign-in message, nothing invoked', async () => {
		const s = screen();
		(s as unknown as { env: QuotesEnv }).env.draft.token = async () => null;
		s.enter('42', 'qu-1');
		await flush();
		s.dialogText = 'x';
		await s.draft();
		expect(notify.error).toHaveBeenCalledWith("Accesso scaduto: esci e rientra nell'app.");
		expect(draftInvoke).not.toHaveBeenCalled();
	});
});
