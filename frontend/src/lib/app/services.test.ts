import { afterEach, describe, expect, it, vi } from 'vitest';
import { createLocaleSync, PeopleDirectory } from './profile.svelte';
import { createRequestsApi } from './requests-api';
import { TodoFeed, toTodoItems, type TodoItem } from './todo.svelte';
import { UnreadRequests } from './unread.svelte';
import { isOverdue, workingHoursSince } from './working-hours';

const secs = (iso: string) => Date.parse(iso) / 1000;
const ok = (body: unknown) => new Response(JSON.stringify(body), { status: 200 });
const flush = async () => {
	for (let i = 0; i < 5; i++) await new Promise((r) => setTimeout(r, 0));
};

afterEach(() => {
	vi.restoreAllMocks();
	vi.useRealTimers();
});

describe('working hours', () => {
	it.each([
		['Saturday 09:00 Rome to Monday 10:00', '2026-03-21T08:00:00Z', '2026-03-23T09:00:00Z', 10],
		// Summer time begins on Sunday 29 March: Monday starts at 22:00 UTC.
		['across the change to summer time', '2026-03-27T19:00:00Z', '2026-03-30T00:00:00Z', 6],
		['a part of an hour', '2026-03-23T08:30:00Z', '2026-03-23T09:00:00Z', 0.5],
		['twenty calendar days stop at two weeks', '2026-03-01T23:00:00Z', '2026-03-21T23:00:00Z', 240],
		['now before the start', '2026-03-23T09:00:00Z', '2026-03-23T08:00:00Z', 0]
	])('%s', (_, start, now, hours) => {
		expect(workingHoursSince(secs(start), Date.parse(now))).toBeCloseTo(hours, 6);
	});

	it.each([
		[undefined, false],
		[secs('2026-03-20T08:00:00Z'), true],
		[secs('2026-03-23T00:00:00Z'), false]
	])('overdue from %s: %s', (start, expected) => {
		expect(isOverdue(start, Date.parse('2026-03-23T23:00:00Z'))).toBe(expected);
	});
});

describe('unread requests', () => {
	function watcher(answers: Array<Record<string, unknown> | Error>) {
		const notes: string[] = [];
		const unread = vi.fn(async () => {
			const next = answers.shift();
			if (next instanceof Error) throw next;
			return { byCompany: (next?.byCompany ?? {}) as Record<string, number>, waiting: {} };
		});
		const w = new UnreadRequests({
			unread,
			notify: (title) => notes.push(title),
			texts: () => ({
				fromCompany: (n) => `from ${n}`,
				newReply: 'new reply',
				openRequests: 'open'
			})
		});
		return { w, notes, unread };
	}

	it('the first refresh never notifies; a rise does, a fall does not', async () => {
		const { w, notes } = watcher([
			{ byCompany: { 42: 3 } },
			{ byCompany: { 42: 1 } },
			{ byCompany: { 42: 2, 7: 1 } }
		]);
		vi.spyOn(console, 'warn').mockImplementation(() => undefined);
		await w.refresh();
		expect(notes).toEqual([]);
		await w.refresh();
		await w.refresh();
		expect(notes).toEqual(['new reply', 'new reply']);
		expect(w.count('42')).toBe(2);
		expect(w.count(null)).toBe(0);
		expect(w.count('99')).toBe(0);
	});

	it('names the company when the console gives a name, and a failure changes nothing', async () => {
		const { w, notes } = watcher([
			{ byCompany: { 42: 0 } },
			new Error('down'),
			{ byCompany: { 42: 1 } }
		]);
		vi.spyOn(console, 'warn').mockImplementation(() => undefined);
		w.nameOf = (co) => (co === '42' ? 'Rossi' : undefined);
		await w.refresh();
		await w.refresh();
		expect(w.count('42')).toBe(0);
		await w.refresh();
		expect(notes).toEqual(['from Rossi']);
	});

	it('two focus events 3 seconds apart refresh once; the timer refreshes while hidden', async () => {
		vi.useFakeTimers({ now: 1_000_000 });
		const { w, unread } = watcher([{}, {}, {}, {}, {}]);
		const stop = w.watch();
		await vi.advanceTimersByTimeAsync(6_000);
		expect(unread).toHaveBeenCalledTimes(1);
		window.dispatchEvent(new Event('focus'));
		await vi.advanceTimersByTimeAsync(3_000);
		window.dispatchEvent(new Event('focus'));
		expect(unread).toHaveBeenCalledTimes(2);
		const hidden = vi.spyOn(document, 'visibilityState', 'get').mockReturnValue('hidden');
		await vi.advanceTimersByTimeAsync(300_000);
		expect(unread).toHaveBeenCalledTimes(3);
		hidden.mockRestore();
		stop();
		await vi.advanceTimersByTimeAsync(600_000);
		expect(unread).toHaveBeenCalledTimes(3);
	});
});

describe('to-do feed', () => {
	const q = (item: string, title = item): TodoItem => ({
		kind: 'question',
		item,
		title,
		where: 'Progetto',
		blocking: false
	});

	function feed() {
		const notes: string[] = [];
		const f = new TodoFeed({
			load: async () => [],
			notify: (_t, body) => notes.push(body),
			questionTitle: () => 'question'
		});
		return { f, notes };
	}

	it('notifies only questions new since the last refresh of the same company', () => {
		const { f, notes } = feed();
		const stop = f.run('42');
		f.apply('42', [q('a'), q('b')]);
		expect(notes).toEqual([]);
		f.apply('42', [q('a'), q('b'), q('c'), { ...q('d'), kind: 'reply' }]);
		expect(notes).toEqual(['c']);
		f.apply('42', [q('a')]);
		f.apply('42', [q('a'), q('b')]);
		expect(notes).toEqual(['c', 'b']);
		stop();
	});

	it('the first refresh after choosing a company never notifies; a stale answer is dropped', () => {
		const { f, notes } = feed();
		let stop = f.run('42');
		f.apply('42', [q('a')]);
		stop();
		stop = f.run('7');
		f.apply('42', [q('a'), q('late')]);
		expect(f.items.map((i) => i.item)).toEqual(['a']);
		f.apply('7', [q('x'), q('y')]);
		expect(notes).toEqual([]);
		stop();
	});

	it.each([
		[{ items: 'no' }, 0],
		[null, 0],
		[{ items: [{ kind: 'question', item: 'a' }, { kind: 'weird', item: 'b' }, 3] }, 1]
	])('answer %j gives %i items', (body, n) => {
		expect(toTodoItems(body)).toHaveLength(n);
	});
});

describe('people and photos', () => {
	function directory(people: unknown, fail = false) {
		const requested: string[] = [];
		const dir = new PeopleDirectory(async (path) => {
			requested.push(path);
			if (fail) throw new Error('down');
			return ok({ people });
		});
		return { dir, requested };
	}

	it('matches whole trailing digit runs, and names only among the team', async () => {
		const { dir } = directory([
			{ id: 'gid://shopify/Customer/142', name: 'Bea', team: false, avatarUrl: 'https://p/142' },
			{ id: 'staff-42', name: 'Marta Team', team: true, avatarUrl: 'https://p/42' },
			{ id: 'c-9', name: 'Anna', team: false, avatarUrl: 'https://p/anna' }
		]);
		expect(dir.avatarUrl('42', 'gid://shopify/Customer/42')).toBeNull();
		await flush();
		const cases: Array<[string | null, string | null, string | null]> = [
			['gid://shopify/Customer/42', null, 'https://p/42'],
			['x/142', null, 'https://p/142'],
			['2', null, null],
			[null, 'Marta Team', 'https://p/42'],
			[null, 'Anna', null],
			['no-digits', null, null]
		];
		for (const [id, name, url] of cases)
			expect([id, name, dir.avatarUrl('42', id, name)]).toEqual([id, name, url]);
	});

	it('fetches a company once, never for a non-numeric id; a failure counts as nobody', async () => {
		vi.spyOn(console, 'warn').mockImplementation(() => undefined);
		const { dir, requested } = directory([], true);
		dir.avatarUrl('42', '1');
		dir.avatarUrl('42', '1');
		dir.avatarUrl('gid://x/42', '1');
		await flush();
		dir.avatarUrl('42', '1');
		expect(requested).toEqual(['/people/42']);
		expect(dir.byCompany['42']).toEqual([]);
		dir.clear();
		dir.avatarUrl('42', '1');
		expect(requested).toHaveLength(2);
	});

	it('a non-list answer counts as nobody', async () => {
		const { dir } = directory('nope');
		dir.avatarUrl('5', '1');
		await flush();
		expect(dir.byCompany['5']).toEqual([]);
	});
});

describe('language sync', () => {
	it('sends each change once and again after a failure', async () => {
		vi.spyOn(console, 'warn').mockImplementation(() => undefined);
		const sent: string[] = [];
		let fail = false;
		const sync = createLocaleSync(async ({ locale }) => {
			sent.push(locale);
			if (fail) throw new Error('down');
		});
		await sync('it');
		await sync('it');
		await sync('en');
		await sync('it');
		expect(sent).toEqual(['it', 'en', 'it']);
		fail = true;
		await sync('en');
		fail = false;
		await sync('en');
		expect(sent).toEqual(['it', 'en', 'it', 'en', 'en']);
	});
});

describe('requests api', () => {
	it('encodes names and ids, sends attachments only when there are some, reads bad shapes as empty', async () => {
		const calls: Array<{
			path: string;
			init?: { method?: string; body?: unknown; headers?: unknown };
		}> = [];
		const answers: unknown[] = [
			{ threads: 'nope' },
			{ id: 'f1' },
			{ thread: { id: 't1', subject: 's' }, message: { id: 'm1', body: 'hi' } },
			{ byCompany: { 42: 'x', 7: 2 }, waiting: null }
		];
		const api = createRequestsApi(async (path, init) => {
			calls.push({ path, init: init as never });
			return ok(answers.shift());
		});
		expect(await api.list('42')).toEqual([]);
		const file = { name: 'a/b %"c".txt', type: '', arrayBuffer: async () => new ArrayBuffer(1) };
		expect(await api.uploadFile('42', file)).toBe('f1');
		const replied = await api.reply('42', 't/1', 'hi');
		expect(replied.message?.id).toBe('m1');
		expect(await api.unread()).toEqual({ byCompany: { 7: 2 }, waiting: {} });
		expect(calls.map((c) => c.path)).toEqual([
			'/messages/42?status=all',
			'/messages/42/files?name=a%2Fb+%25%22c%22.txt',
			'/messages/42/t%2F1',
			'/messages-unread'
		]);
		expect(calls[1]!.init?.headers).toEqual({ 'Content-Type': 'application/octet-stream' });
		expect(JSON.parse(String(calls[2]!.init?.body))).toEqual({ body: 'hi' });
	});
});
