import { afterEach, describe, expect, it, vi } from 'vitest';
import { ItemStore } from './item-store.svelte';
import type { BlockItem } from './types';

const item = (id: string, data: Record<string, unknown> = {}, position = 1): BlockItem => ({
	id,
	data,
	position,
	authorRole: 'client',
	authorCustomerId: 'c1',
	createdAt: 100,
	updatedAt: 100
});

function deferred<T = unknown>() {
	let resolve!: (v: T) => void;
	let reject!: (e: unknown) => void;
	const promise = new Promise<T>((ok, no) => ((resolve = ok), (reject = no)));
	return { promise, resolve, reject };
}

function setup(server: BlockItem[] = [item('a', { title: 'A', n: 1 })]) {
	const state = { server };
	const failed = vi.fn();
	const onchange = vi.fn(async () => {});
	const store = new ItemStore({
		items: () => state.server,
		actor: () => ({ role: 'client', me: 'c1' }),
		onchange,
		failed,
		now: () => 1_700_000_000_500
	});
	return { store, state, failed, onchange };
}

afterEach(() => vi.useRealTimers());

describe('add', () => {
	it('shows numbered temporary items by the actor with the time, until the reload', async () => {
		const { store, onchange } = setup([]);
		const op = deferred();
		const first = store.add({ text: 'x' }, () => op.promise);
		void store.add({ text: 'y' }, () => new Promise(() => {}), 4);
		expect(store.items.map((i) => [i.id, i.position])).toEqual([
			['tmp-1', 1_700_000_000.5],
			['tmp-2', 4]
		]);
		expect(store.items[0]).toMatchObject({
			authorRole: 'client',
			authorCustomerId: 'c1',
			createdAt: 1_700_000_000,
			updatedAt: 1_700_000_000
		});
		op.resolve(null);
		expect(await first).toBe(true);
		expect(onchange).toHaveBeenCalledTimes(1);
		expect(store.items.map((i) => i.id)).toEqual(['tmp-2']);
	});

	it('a failed addition is reported, dropped and answers false without a reload', async () => {
		const { store, failed, onchange } = setup([]);
		expect(await store.add({}, async () => Promise.reject(new Error('quota')))).toBe(false);
		expect((failed.mock.calls[0]![0] as Error).message).toBe('quota');
		expect(onchange).not.toHaveBeenCalled();
		expect(store.items).toEqual([]);
	});

	it('waits for the reload at most 8 seconds', async () => {
		vi.useFakeTimers();
		const { store, onchange } = setup([]);
		onchange.mockImplementation(() => new Promise(() => {}));
		let done = false;
		void store.add({}, async () => null).then(() => (done = true));
		await vi.advanceTimersByTimeAsync(7_999);
		expect(done).toBe(false);
		expect(store.items).toHaveLength(1);
		await vi.advanceTimersByTimeAsync(1);
		expect(done).toBe(true);
		expect(store.items).toHaveLength(0);
	});
});

describe('patch and remove', () => {
	it('lays merged changes over the server item until the last operation settles', async () => {
		const { store, state, onchange } = setup();
		const one = deferred();
		const p1 = store.patch('a', { data: { title: 'B' } }, () => one.promise);
		const p2 = store.patch('a', { data: { n: 2 }, position: 7 }, async () => null);
		expect(store.items[0]).toMatchObject({ data: { title: 'B', n: 2 }, position: 7 });
		expect(store.pending('a')).toBe(true);
		one.resolve(null);
		expect(await p1).toBe(true);
		expect(onchange).not.toHaveBeenCalled();
		// The reload after the last operation brings the server's copy.
		onchange.mockImplementation(async () => {
			state.server = [item('a', { title: 'B', n: 2 }, 7)];
		});
		expect(await p2).toBe(true);
		expect(onchange).toHaveBeenCalledTimes(1);
		expect(store.pending('a')).toBe(false);
		expect(store.items[0]).toMatchObject({ data: { title: 'B', n: 2 }, position: 7 });
	});

	it('after a failure the rest of the queue is skipped and the server state shows', async () => {
		const { store, failed, onchange } = setup();
		const second = vi.fn(async () => null);
		const p1 = store.patch('a', { data: { title: 'B' } }, async () => {
			throw new Error('refused');
		});
		const p2 = store.patch('a', { data: { title: 'C' } }, second);
		expect([await p1, await p2]).toEqual([false, false]);
		expect(second).not.toHaveBeenCalled();
		expect(failed).toHaveBeenCalledTimes(1);
		expect(onchange).toHaveBeenCalledTimes(1);
		expect(store.items[0]!.data).toEqual({ title: 'A', n: 1 });
		// A later operation runs again.
		expect(await store.patch('a', { data: { title: 'D' } }, async () => null)).toBe(true);
	});

	it('operations on different items run side by side, on one item one after another', async () => {
		const { store } = setup([item('a'), item('b')]);
		const order: string[] = [];
		const gate = deferred();
		void store.patch('a', {}, async () => {
			order.push('a1');
			await gate.promise;
			order.push('a1 done');
		});
		void store.patch('a', {}, async () => void order.push('a2'));
		const b = store.patch('b', {}, async () => void order.push('b1'));
		await b;
		expect(order).toEqual(['a1', 'b1']);
		gate.resolve(null);
		await new Promise((r) => setTimeout(r, 0));
		expect(order).toEqual(['a1', 'b1', 'a1 done', 'a2']);
	});

	it('hides a removed item; a failed removal brings it back', async () => {
		const { store } = setup([item('a'), item('b')]);
		const gone = store.remove('a', async () => {
			throw new Error('no');
		});
		expect(store.items.map((i) => i.id)).toEqual(['b']);
		expect(await gone).toBe(false);
		expect(store.items.map((i) => i.id)).toEqual(['a', 'b']);
	});
});
