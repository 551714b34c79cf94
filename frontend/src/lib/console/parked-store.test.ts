import { describe, expect, it, vi } from 'vitest';
import { itemRef, ParkedStore, threadRef } from './parked-store.svelte';

function api(parked: unknown[] = []) {
	return {
		waitingParked: vi.fn(async () => parked),
		park: vi.fn(async (_company: string, _ref: string, _parked: boolean) => {})
	};
}

describe('ParkedStore', () => {
	it('loads once; later calls share the answer; a forced load asks again', async () => {
		const server = api(['thread:1', 'item:2', 42]);
		const store = new ParkedStore(server);
		const first = store.load();
		expect(store.load()).toBe(first);
		await first;
		await store.load();
		expect(server.waitingParked).toHaveBeenCalledOnce();
		expect(store.has('thread:1')).toBe(true);
		expect(store.has('item:2')).toBe(true);
		server.waitingParked.mockResolvedValueOnce(['item:9']);
		await store.load(true);
		expect(server.waitingParked).toHaveBeenCalledTimes(2);
		expect([store.has('thread:1'), store.has('item:9')]).toEqual([false, true]);
	});

	it('a failed load leaves everything unparked and is not retried', async () => {
		const server = api();
		server.waitingParked.mockRejectedValueOnce(new Error('quilo-api 500'));
		const store = new ParkedStore(server);
		await store.load();
		await store.load();
		expect(store.has('thread:1')).toBe(false);
		expect(server.waitingParked).toHaveBeenCalledOnce();
	});

	it('set changes at once, and a failure puts the previous map back and rejects', async () => {
		const server = api(['item:1']);
		const store = new ParkedStore(server);
		await store.load();
		let release!: () => void;
		server.park.mockImplementationOnce(() => new Promise<void>((r) => (release = r)));
		const parking = store.set('42', 'thread:7', true);
		expect(store.has('thread:7')).toBe(true);
		release();
		await parking;
		expect(server.park).toHaveBeenLastCalledWith('42', 'thread:7', true);

		server.park.mockRejectedValueOnce(new Error('Not allowed'));
		await expect(store.set('42', 'item:1', false)).rejects.toThrow('Not allowed');
		expect([store.has('item:1'), store.has('thread:7')]).toEqual([true, true]);
	});

	it('a thread and an item with the same numeric id park independently', async () => {
		const store = new ParkedStore(api());
		expect(threadRef(5)).not.toBe(itemRef(5));
		await store.set('42', threadRef(5), true);
		expect([store.has('thread:5'), store.has('item:5')]).toEqual([true, false]);
		await store.set('42', itemRef(5), true);
		await store.set('42', threadRef(5), false);
		expect([store.has('thread:5'), store.has('item:5')]).toEqual([false, true]);
	});
});

describe('ParkedStore while a load is out', () => {
	/** A server whose list of parked entries answers only when told to. */
	function slowList(parked: string[]) {
		const server = api();
		const answers: (() => void)[] = [];
		server.waitingParked.mockImplementation(
			() => new Promise<unknown[]>((r) => answers.push(() => r([...parked])))
		);
		return { server, answer: (i = 0) => answers[i]!() };
	}

	it.each([
		{ what: 'a park', listed: [], ref: 'item:1', to: true },
		{ what: 'an unpark', listed: ['item:1'], ref: 'item:1', to: false }
	])('$what made before the list comes back is not undone by it', async ({ listed, ref, to }) => {
		const { server, answer } = slowList(listed);
		const store = new ParkedStore(server);
		const loading = store.load();
		await store.set('42', ref, to);
		answer();
		await loading;
		expect(store.has(ref)).toBe(to);
	});

	it('the rest of the list still comes from the server', async () => {
		const { server, answer } = slowList(['thread:3']);
		const store = new ParkedStore(server);
		const loading = store.load();
		await store.set('42', 'item:1', true);
		answer();
		await loading;
		expect([store.has('thread:3'), store.has('item:1')]).toEqual([true, true]);
	});

	it('a refused park made meanwhile leaves the entry as the server lists it', async () => {
		const { server, answer } = slowList(['item:1']);
		const store = new ParkedStore(server);
		const loading = store.load();
		server.park.mockRejectedValueOnce(new Error('Not allowed'));
		await expect(store.set('42', 'item:1', false)).rejects.toThrow('Not allowed');
		answer();
		await loading;
		expect(store.has('item:1')).toBe(true);
	});

	it('an older load answering after a newer one changes nothing', async () => {
		const server = api();
		const answers: ((refs: unknown[]) => void)[] = [];
		server.waitingParked.mockImplementation(() => new Promise((r) => answers.push(r)));
		const store = new ParkedStore(server);
		const older = store.load();
		const newer = store.load(true);
		answers[1]!(['item:2']);
		await newer;
		answers[0]!(['item:1']);
		await older;
		expect([store.has('item:1'), store.has('item:2')]).toEqual([false, true]);
	});
});
