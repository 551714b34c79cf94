import { afterEach, describe, expect, it, vi } from 'vitest';
import { ClaudeCheckStore } from './check.svelte';
import type { ClaudeStatus } from './types';

function deferred<T>() {
	let resolve!: (value: T) => void;
	const promise = new Promise<T>((r) => (resolve = r));
	return { promise, resolve };
}

const flush = () => new Promise((r) => setTimeout(r, 0));

afterEach(() => vi.restoreAllMocks());

describe('claudeCheckStore', () => {
	it('three cards created before any answer make one status call', async () => {
		const answer = deferred<ClaudeStatus>();
		const status = vi.fn(() => answer.promise);
		const store = new ClaudeCheckStore({ status }, new EventTarget());
		store.use();
		store.use();
		store.use();
		expect(status).toHaveBeenCalledTimes(1);
		expect(store.missing).toBe('unknown');
		answer.resolve({ installed: true, loggedIn: true, version: '2.1.0' });
		await flush();
		expect(store.ready).toBe(true);
		expect(store.missing).toBeNull();
	});

	it.each<[string, ClaudeStatus, string | null]>([
		['not installed', { installed: false }, 'install'],
		['installed, not signed in', { installed: true, loggedIn: false, version: null }, 'login'],
		['ready', { installed: true, loggedIn: true, version: null }, null]
	])('%s → missing %s', async (_name, answer, missing) => {
		const store = new ClaudeCheckStore({ status: async () => answer }, undefined);
		await store.check();
		expect(store.missing).toBe(missing);
	});

	it('a failed call counts as not installed, and the next check tries again', async () => {
		const status = vi
			.fn<() => Promise<ClaudeStatus>>()
			.mockRejectedValueOnce('broken')
			.mockResolvedValueOnce({ installed: true, loggedIn: true, version: '1' });
		vi.spyOn(console, 'error').mockImplementation(() => {});
		const store = new ClaudeCheckStore({ status }, undefined);
		await store.check();
		expect(store.status).toEqual({ installed: false });
		expect(store.checking).toBe(false);
		await store.check();
		expect(store.ready).toBe(true);
	});

	it('focus checks only while not ready, and never beside a running check', async () => {
		const target = new EventTarget();
		let answer: ClaudeStatus = { installed: true, loggedIn: false };
		let pending = deferred<void>();
		const status = vi.fn(async () => {
			await pending.promise;
			return answer;
		});
		const store = new ClaudeCheckStore({ status }, target);
		store.use();
		target.dispatchEvent(new Event('focus'));
		expect(status).toHaveBeenCalledTimes(1);
		pending.resolve();
		await flush();
		expect(store.missing).toBe('login');

		pending = deferred<void>();
		answer = { installed: true, loggedIn: true, version: '2' };
		target.dispatchEvent(new Event('focus'));
		expect(status).toHaveBeenCalledTimes(2);
		pending.resolve();
		await flush();
		expect(store.ready).toBe(true);

		target.dispatchEvent(new Event('focus'));
		expect(status).toHaveBeenCalledTimes(2);
	});

	it('installs the focus listener once per window', () => {
		const target = new EventTarget();
		const add = vi.spyOn(target, 'addEventListener');
		const store = new ClaudeCheckStore({ status: () => new Promise(() => {}) }, target);
		store.use();
		store.use();
		expect(add).toHaveBeenCalledTimes(1);
	});
});
