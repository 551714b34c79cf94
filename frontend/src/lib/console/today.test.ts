import { describe, expect, it, vi } from 'vitest';
import { en } from '$lib/texts/en';
import { NOTIFIED_KEY, readMarker, recapNotice, toRecap } from './recap';
import { TodayStore, type WatchEnv } from './today-store.svelte';

const t = en.today;
const NOW = 1_800_000_000;

const entry = (key: string, extra: Record<string, unknown> = {}) => ({
	key,
	client: `Client ${key}`,
	action: `Do ${key}`,
	done: false,
	behind: false,
	...extra
});

const recap = (pushed: Record<string, unknown>, extra: Record<string, unknown> = {}) =>
	toRecap({ items: [entry('a'), entry('b', { done: true })], pushed, ...extra });

describe('which recap is notified', () => {
	it.each([
		['only the morning', { mattina: NOW - 60 }, 0, 'mattina'],
		['only the evening', { sera: NOW - 60 }, 0, 'sera'],
		['both: the later one, the evening', { mattina: NOW - 9000, sera: NOW - 60 }, 0, 'sera'],
		['both, morning later', { mattina: NOW - 60, sera: NOW - 9000 }, 0, 'mattina'],
		[
			'the marker blocks the morning after the evening',
			{ mattina: NOW - 9000, sera: NOW - 60 },
			NOW - 60,
			null
		],
		['60 s ahead counts', { mattina: NOW + 60 }, 0, 'mattina'],
		['61 s ahead does not', { mattina: NOW + 61 }, 0, null],
		['exactly three hours ago counts', { mattina: NOW - 10_800 }, 0, 'mattina'],
		['three hours and a second does not', { mattina: NOW - 10_801 }, 0, null],
		['already notified', { mattina: NOW - 60 }, NOW - 60, null],
		['a push time as text never notifies', { mattina: String(NOW - 60) }, 0, null],
		['no push times', {}, 0, null]
	])('%s', (_name, pushed, last, kind) => {
		expect(recapNotice(recap(pushed), NOW, last, t)?.kind ?? null).toBe(kind);
	});

	it('the morning body lists the first three of five open entries as client: action', () => {
		const r = toRecap({
			items: [
				entry('1'),
				entry('2', { client: undefined }),
				entry('x', { behind: true }),
				entry('y', { done: true }),
				entry('3'),
				entry('4'),
				entry('5')
			],
			pushed: { mattina: NOW - 10 }
		});
		expect(recapNotice(r, NOW, 0, t)).toEqual({
			pushed: NOW - 10,
			kind: 'mattina',
			title: 'Today, 5 things to do',
			body: 'Client 1: Do 1\nDo 2\nClient 3: Do 3'
		});
	});

	it.each([
		['one open entry', [entry('1')], 'Today, one thing to do'],
		['none open', [entry('1', { done: true })], 'Nothing due today']
	])('morning title with %s', (_name, items, title) => {
		const notice = recapNotice(toRecap({ items, pushed: { mattina: NOW } }), NOW, 0, t);
		expect(notice?.title).toBe(title);
		if (title === 'Nothing due today') expect(notice?.body).toBe('');
	});

	it.each([
		[
			'from the evening account',
			{ evening: { done: [{}, {}, {}], left: [{}] } },
			'Done: 3 · Moves to tomorrow: 1'
		],
		['counted in the items without it', {}, 'Done: 1 · Moves to tomorrow: 1'],
		['an evening without lists counts none', { evening: {} }, 'Done: 0 · Moves to tomorrow: 0']
	])('evening counts %s', (_name, extra, body) => {
		const notice = recapNotice(recap({ sera: NOW }, extra), NOW, 0, t);
		expect([notice?.title, notice?.body]).toEqual(['How today went', body]);
	});

	it.each([
		[null, 0],
		['', 0],
		['abc', 0],
		['1799999999', 1_799_999_999],
		['Infinity', 0]
	])('the stored marker %j reads %s', (text, value) => {
		expect(readMarker(text)).toBe(value);
	});

	it('missing lists count as empty', () => {
		expect(toRecap({ items: 'x', agenda: null })).toMatchObject({
			items: [],
			agenda: [],
			evening: null,
			label: ''
		});
	});
});

function store(options: { storage?: Map<string, string> | 'broken'; answers?: unknown[] } = {}) {
	const map = options.storage === 'broken' ? null : (options.storage ?? new Map<string, string>());
	const notify = vi.fn();
	const answers = options.answers ?? [];
	const today = vi.fn(async () => {
		const next = answers.length > 1 ? answers.shift() : answers[0];
		if (next instanceof Error) throw next;
		return next;
	});
	const todayDone = vi.fn(async (_key: string) => {});
	const log = vi.fn();
	const s = new TodayStore({
		api: { today, todayDone },
		storage: () =>
			map
				? { getItem: (k) => map.get(k) ?? null, setItem: (k, v) => void map.set(k, v) }
				: {
						getItem: () => {
							throw new Error('denied');
						},
						setItem: () => {
							throw new Error('denied');
						}
					},
		notify,
		texts: () => t,
		log,
		now: () => NOW * 1000
	});
	return { s, notify, today, todayDone, log, map };
}

describe('TodayStore', () => {
	it('notifies a recap once, and the stored marker keeps a new store from notifying it again', async () => {
		const storage = new Map<string, string>();
		const answer = { items: [entry('a')], pushed: { mattina: NOW - 60 } };
		const first = store({ storage, answers: [answer] });
		await first.s.refresh();
		await first.s.refresh();
		expect(first.notify).toHaveBeenCalledOnce();
		expect(first.notify).toHaveBeenCalledWith('Today, one thing to do', 'Client a: Do a');
		expect(storage.get(NOTIFIED_KEY)).toBe(String(NOW - 60));
		const restarted = store({ storage, answers: [answer] });
		await restarted.s.refresh();
		expect(restarted.notify).not.toHaveBeenCalled();
	});

	it('with storage failing, the recap still shows and is notified on each refresh', async () => {
		const { s, notify } = store({
			storage: 'broken',
			answers: [{ items: [], pushed: { sera: NOW } }]
		});
		await s.refresh();
		await s.refresh();
		expect(s.data?.items).toEqual([]);
		expect(notify).toHaveBeenCalledTimes(2);
	});

	it('a failure before any recap sets failed; after one, it keeps the recap', async () => {
		const { s, log } = store({
			answers: [new Error('down'), { items: [entry('a')], pushed: {} }, new Error('again')]
		});
		await s.refresh();
		expect([s.failed, s.data]).toEqual([true, null]);
		expect(log).toHaveBeenCalledWith('Daily recap lookup failed', expect.any(Error));
		await s.refresh();
		await s.refresh();
		expect(s.failed).toBe(false);
		expect(s.data?.items.map((i) => i.key)).toEqual(['a']);
		expect(s.openCount).toBe(1);
	});

	it('markDone ticks at once and unticks when the server fails', async () => {
		const { s, todayDone } = store({ answers: [{ items: [entry('a'), entry('b')], pushed: {} }] });
		await s.refresh();
		let reject!: (e: Error) => void;
		todayDone.mockImplementationOnce(() => new Promise((_ok, no) => (reject = no)));
		const ticking = s.markDone('a');
		expect(s.data?.items[0]?.done).toBe(true);
		expect(s.openCount).toBe(1);
		reject(new Error('Not saved'));
		await expect(ticking).rejects.toThrow('Not saved');
		expect(s.data?.items[0]?.done).toBe(false);
		await s.markDone('b');
		expect(s.data?.items[1]?.done).toBe(true);
	});

	it('an older answer arriving after a newer one is dropped', async () => {
		const { s, today } = store();
		let slow!: (v: unknown) => void;
		today.mockImplementationOnce(() => new Promise((ok) => (slow = ok)));
		today.mockResolvedValueOnce({ label: 'new', pushed: {} });
		const first = s.refresh();
		await s.refresh();
		slow({ label: 'old', pushed: {} });
		await first;
		expect(s.data?.label).toBe('new');
	});
});

function fakeEnv() {
	let now = 1_000_000;
	let hidden = false;
	const checks: (() => void)[] = [];
	const timers: { ms: number; run: () => void }[] = [];
	const env: WatchEnv = {
		hidden: () => hidden,
		listen: (check) => {
			checks.push(check);
			return () => checks.splice(checks.indexOf(check), 1);
		},
		every: (ms, run) => {
			const timer = { ms, run };
			timers.push(timer);
			return () => timers.splice(timers.indexOf(timer), 1);
		},
		now: () => now
	};
	return {
		env,
		focus: () => checks.forEach((c) => c()),
		advance: (ms: number) => (now += ms),
		hide: (h: boolean) => (hidden = h),
		tick: () => timers.forEach((t) => t.run()),
		checks,
		timers
	};
}

describe('watch', () => {
	it('refreshes at once, once for two focus events within 5 s, again after 5 s, not while hidden', () => {
		const { s, today } = store({ answers: [{ pushed: {} }] });
		const w = fakeEnv();
		const stop = s.watch(w.env);
		expect(today).toHaveBeenCalledTimes(1);
		w.advance(5_000);
		w.focus();
		w.advance(4_999);
		w.focus();
		expect(today).toHaveBeenCalledTimes(2);
		w.advance(1);
		w.hide(true);
		w.focus();
		expect(today).toHaveBeenCalledTimes(2);
		w.hide(false);
		w.focus();
		expect(today).toHaveBeenCalledTimes(3);
		stop();
		expect([w.checks.length, w.timers.length]).toEqual([0, 0]);
	});

	it('the 300,000 ms timer refreshes regardless of the 5 s rule', () => {
		const { s, today } = store({ answers: [{ pushed: {} }] });
		const w = fakeEnv();
		s.watch(w.env);
		expect(w.timers.map((t) => t.ms)).toEqual([300_000]);
		w.tick();
		w.tick();
		expect(today).toHaveBeenCalledTimes(3);
	});
});
