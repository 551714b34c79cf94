import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CALLS_CHANGED, toCall, type CallRecord } from './calls-api';
import {
	ActiveCalls,
	IncomingCalls,
	liveCalls,
	recoveryPick,
	type SocketLike
} from './ring.svelte';

class FakeSocket implements SocketLike {
	readyState = 0;
	sent: string[] = [];
	closed: [number?, string?] | null = null;
	onopen: SocketLike['onopen'] = null;
	onmessage: SocketLike['onmessage'] = null;
	onclose: SocketLike['onclose'] = null;
	onerror: SocketLike['onerror'] = null;
	send(data: string) {
		this.sent.push(data);
	}
	close(code?: number, reason?: string) {
		this.closed = [code, reason];
		this.readyState = 3;
		this.onclose?.({ code: code ?? 1000 });
	}
	open() {
		this.readyState = 1;
		this.onopen?.({});
	}
}

function ringWorld(
	config: () => Promise<Record<string, unknown> | null> = async () => ({ team: true })
) {
	const sockets: FakeSocket[] = [];
	const opened: string[] = [];
	const notes: [string, string][] = [];
	const stops: string[] = [];
	const events: string[] = [];
	const configCalls = { n: 0 };
	const incoming = new IncomingCalls({
		api: {
			config: () => {
				configCalls.n += 1;
				return config();
			},
			phoneTicket: async () => 'tk'
		},
		socket: () => {
			const s = new FakeSocket();
			sockets.push(s);
			return s;
		},
		openCallWindow: async (r) => void opened.push(r.id),
		notify: (title, body) => void notes.push([title, body]),
		notifyTitle: (name) => `${name} calls`,
		ringStop: async (p) => void stops.push(p.callId),
		onEnabled: () => undefined,
		dispatch: (name) => void events.push(name),
		now: () => Date.now(),
		random: () => 0.5
	});
	return { incoming, sockets, opened, notes, stops, events, configCalls };
}

describe('ring socket', () => {
	beforeEach(() => vi.useFakeTimers({ now: 1_000_000 }));
	afterEach(() => vi.useRealTimers());

	it('rings each call once until ring-stop; past rings and junk are ignored', async () => {
		const w = ringWorld();
		const stop = w.incoming.start();
		await vi.waitFor(() => expect(w.sockets).toHaveLength(1));
		const ring = {
			t: 'ring',
			callId: 'c1',
			until: Date.now() + 1000,
			from: { name: 'Marta' },
			companyName: 'Rossi'
		};
		for (const data of [
			'not json',
			JSON.stringify({ t: 'unknown' }),
			JSON.stringify({ ...ring, callId: 'old', until: Date.now() - 1 }),
			JSON.stringify(ring),
			JSON.stringify(ring)
		])
			w.incoming.message(data);
		expect(w.opened).toEqual(['c1']);
		expect(w.notes).toEqual([['Marta calls', 'Rossi']]);
		w.incoming.message(JSON.stringify({ t: 'ring-stop', callId: 'c1' }));
		expect(w.stops).toEqual(['c1']);
		w.incoming.message(JSON.stringify(ring));
		expect(w.opened).toEqual(['c1', 'c1']);
		w.incoming.message(JSON.stringify({ t: 'calls-changed' }));
		expect(w.events).toEqual([CALLS_CHANGED]);
		stop();
		expect(w.sockets[0]!.closed).toEqual([1000, 'bye']);
	});

	it('asks again after 15 minutes when calls are not configured', async () => {
		const w = ringWorld(async () => null);
		w.incoming.start();
		await vi.advanceTimersByTimeAsync(10);
		expect(w.incoming.enabled).toBe(false);
		expect(w.configCalls.n).toBe(1);
		await vi.advanceTimersByTimeAsync(899_000);
		expect(w.configCalls.n).toBe(1);
		await vi.advanceTimersByTimeAsync(1_000);
		expect(w.configCalls.n).toBe(2);
		w.incoming.stop();
	});

	it('pings every 25 s, closes without pong for 60 s, and backs off up to 10 s', async () => {
		const w = ringWorld();
		w.incoming.start();
		await vi.advanceTimersByTimeAsync(10);
		const first = w.sockets[0]!;
		first.open();
		await vi.advanceTimersByTimeAsync(25_000);
		expect(first.sent).toEqual(['ping']);
		await vi.advanceTimersByTimeAsync(50_000);
		expect(first.closed).toEqual([4000, 'no pong']);
		// Attempt 1 waits 1 s plus the random half second.
		await vi.advanceTimersByTimeAsync(1_499);
		expect(w.sockets).toHaveLength(1);
		await vi.advanceTimersByTimeAsync(2);
		expect(w.sockets).toHaveLength(2);
		for (const wait of [2000, 4000, 8000, 10_000, 10_000]) {
			const n = w.sockets.length;
			w.sockets.at(-1)!.close(1006);
			await vi.advanceTimersByTimeAsync(wait + 499);
			expect(w.sockets).toHaveLength(n);
			await vi.advanceTimersByTimeAsync(2);
			expect(w.sockets).toHaveLength(n + 1);
		}
		w.incoming.stop();
	});

	it('going online reconnects at once', async () => {
		const w = ringWorld();
		const stop = w.incoming.start();
		await vi.advanceTimersByTimeAsync(10);
		w.sockets[0]!.close(1006);
		window.dispatchEvent(new Event('online'));
		await vi.advanceTimersByTimeAsync(10);
		expect(w.sockets).toHaveLength(2);
		stop();
	});
});

describe('live calls', () => {
	const call = (id: string, over: Partial<CallRecord> = {}) => ({
		...(toCall({ id, status: 'live', createdAt: 10 }) as CallRecord),
		...over
	});

	it('keeps live calls, newest start first', () => {
		const list = [
			call('a', { startedAt: 100 }),
			call('b', { status: 'ended' }),
			call('c', { createdAt: 200 }),
			call('d', { startedAt: 50 })
		];
		expect(liveCalls(list).map((c) => c.id)).toEqual(['c', 'a', 'd']);
	});

	it.each([
		[['calls/x-1.json', 'calls/y-1.json'], [], ['x'], 'calls/y-1.json'],
		[['calls/x-1.json'], ['calls/x-1.json'], [], null],
		[['calls/x-1.json', 'calls/z-2.json'], [], [], 'calls/x-1.json'],
		[['calls/xy-1.json'], [], ['x'], 'calls/xy-1.json']
	])('manifests %o, offered %o, live %o: %s', (manifests, offered, live, expected) => {
		expect(
			recoveryPick(
				manifests,
				new Set(offered),
				live.map((id) => call(id))
			)
		).toBe(expected);
	});

	it('a closed call window refreshes the live calls and offers one recovery per check', async () => {
		let exists = true;
		const lists: number[] = [];
		const offered: string[] = [];
		const active = new ActiveCalls(() => ({
			api: { list: async () => (lists.push(1), [call('x')]) },
			enabled: () => true,
			callWindowExists: async () => exists,
			manifests: async () => ['calls/x-1.json', 'calls/y-1.json', 'calls/z-1.json'],
			openRecoverWindow: async (p) => void offered.push(p)
		}));
		await active.refresh();
		expect(active.windowOpen).toBe(true);
		expect(offered).toEqual([]);
		exists = false;
		await active.checkWindow();
		expect(lists).toHaveLength(2);
		expect(offered).toEqual(['calls/y-1.json']);
		await active.checkWindow();
		expect(offered).toEqual(['calls/y-1.json', 'calls/z-1.json']);
		expect(active.of('99')).toBeNull();
	});
});
