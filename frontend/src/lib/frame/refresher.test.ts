import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { QuiloApiError } from '$lib/account/errors';
import * as pageFailures from './failure';
import { Refresher, type RefresherOptions } from './refresher.svelte';

// The page-wide handler, watched; it still does its work (a console line).
vi.mock('./failure', async (original) => {
	const real = await original<typeof import('./failure')>();
	return { ...real, refreshFailed: vi.fn(real.refreshFailed) };
});

let visibility: DocumentVisibilityState = 'visible';
Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => visibility });

function setVisibility(next: DocumentVisibilityState) {
	visibility = next;
	document.dispatchEvent(new Event('visibilitychange'));
}

/** A load whose answers the test releases one by one, recording each call's signal. */
function controlledLoad() {
	const calls: Array<{
		signal: AbortSignal;
		resolve: (v: string) => void;
		reject: (e: unknown) => void;
	}> = [];
	const load = (signal: AbortSignal) =>
		new Promise<string>((resolve, reject) => calls.push({ signal, resolve, reject }));
	return { calls, load };
}

function refresherWith(extra: Partial<RefresherOptions<string>> = {}) {
	const applied: string[] = [];
	const errors: unknown[] = [];
	const { calls, load } = controlledLoad();
	const refresher = new Refresher<string>({
		what: 'rows',
		load,
		apply: (v) => applied.push(v),
		onError: (e) => errors.push(e),
		...extra
	});
	return { refresher, calls, applied, errors };
}

beforeEach(() => {
	vi.useFakeTimers();
	visibility = 'visible';
});
afterEach(() => vi.useRealTimers());

describe('Refresher', () => {
	it('loads at once and then every 300,000 ms, until stopped', async () => {
		const { refresher, calls, applied } = refresherWith();
		const stop = refresher.start();
		expect(calls).toHaveLength(1);
		expect(refresher.loading).toBe(true);
		calls[0]!.resolve('first');
		await vi.advanceTimersByTimeAsync(0);
		expect(applied).toEqual(['first']);
		expect(refresher.loading).toBe(false);

		await vi.advanceTimersByTimeAsync(299_999);
		expect(calls).toHaveLength(1);
		await vi.advanceTimersByTimeAsync(1);
		expect(calls).toHaveLength(2);
		await vi.advanceTimersByTimeAsync(300_000);
		expect(calls).toHaveLength(3);

		stop();
		expect(calls[2]!.signal.aborted).toBe(true);
		await vi.advanceTimersByTimeAsync(900_000);
		window.dispatchEvent(new Event('focus'));
		expect(calls).toHaveLength(3);
	});

	it('refreshes on focus and visibility at most once per 5,000 ms', async () => {
		const { refresher, calls } = refresherWith();
		refresher.start();
		window.dispatchEvent(new Event('focus'));
		expect(calls).toHaveLength(2);
		await vi.advanceTimersByTimeAsync(3_000);
		window.dispatchEvent(new Event('focus'));
		setVisibility('visible');
		expect(calls).toHaveLength(2);
		await vi.advanceTimersByTimeAsync(2_000);
		setVisibility('visible');
		expect(calls).toHaveLength(3);
		refresher.stop();
	});

	it('skips focus and visibility refreshes while the document is hidden', async () => {
		const { refresher, calls } = refresherWith();
		refresher.start();
		await vi.advanceTimersByTimeAsync(10_000);
		setVisibility('hidden');
		window.dispatchEvent(new Event('focus'));
		expect(calls).toHaveLength(1);
		// The hidden events did not use up the throttle: becoming visible loads.
		setVisibility('visible');
		expect(calls).toHaveLength(2);
		refresher.stop();
	});

	it.each([
		['run', 2],
		['skip', 1]
	] as const)('timer loads while hidden: %s', async (hiddenTicks, loads) => {
		const { refresher, calls } = refresherWith({ hiddenTicks });
		refresher.start();
		visibility = 'hidden';
		await vi.advanceTimersByTimeAsync(300_000);
		expect(calls).toHaveLength(loads);
		refresher.stop();
	});

	it('focus-only lists ignore visibility; throttle 0 refreshes on every focus', async () => {
		const { refresher, calls } = refresherWith({ onVisible: false, throttleMs: 0 });
		refresher.start();
		setVisibility('visible');
		expect(calls).toHaveLength(1);
		window.dispatchEvent(new Event('focus'));
		window.dispatchEvent(new Event('focus'));
		expect(calls).toHaveLength(3);
		refresher.stop();
	});

	it('drops a late answer and cancels its request when a newer load starts', async () => {
		const { refresher, calls, applied } = refresherWith();
		refresher.start();
		void refresher.reset();
		expect(calls[0]!.signal.aborted).toBe(true);
		calls[1]!.resolve('new company');
		calls[0]!.resolve('old company');
		await vi.advanceTimersByTimeAsync(0);
		expect(applied).toEqual(['new company']);
		refresher.stop();
	});

	it('starting again (a new selection) drops the old answer and keeps one timer', async () => {
		const { refresher, calls, applied } = refresherWith();
		refresher.start();
		refresher.start();
		calls[0]!.resolve('old selection');
		calls[1]!.resolve('new selection');
		await vi.advanceTimersByTimeAsync(300_000);
		expect(applied).toEqual(['new selection']);
		expect(calls).toHaveLength(3);
		refresher.stop();
	});

	it('a late failure of a replaced load is not reported', async () => {
		const { refresher, calls, errors, applied } = refresherWith();
		refresher.start();
		void refresher.refresh();
		calls[0]!.reject(new Error('late'));
		calls[1]!.resolve('fresh');
		await vi.advanceTimersByTimeAsync(0);
		expect(errors).toEqual([]);
		expect(applied).toEqual(['fresh']);
		expect(refresher.failed).toBeNull();
		refresher.stop();
	});

	it('keeps the last failure until a load succeeds', async () => {
		const { refresher, calls, errors } = refresherWith();
		refresher.start();
		const boom = Object.assign(new Error('down'), { status: 503 });
		calls[0]!.reject(boom);
		await vi.advanceTimersByTimeAsync(0);
		expect(errors).toEqual([boom]);
		expect(refresher.failed).toBe(boom);
		expect(refresher.loading).toBe(false);
		void refresher.refresh();
		calls[1]!.resolve('ok');
		await vi.advanceTimersByTimeAsync(0);
		expect(refresher.failed).toBeNull();
		refresher.stop();
	});

	it('a lost session goes to the page-wide handling even with its own handler', async () => {
		const { refresher, calls, errors } = refresherWith();
		refresher.start();
		const lost = new QuiloApiError(401);
		calls[0]!.reject(lost);
		await vi.advanceTimersByTimeAsync(0);
		expect(errors).toEqual([]);
		expect(pageFailures.refreshFailed).toHaveBeenCalledWith('rows', lost);
		refresher.stop();
	});

	it('without its own handler a failure becomes one English console line', async () => {
		const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
		const { calls, load } = controlledLoad();
		const refresher = new Refresher({ what: 'requests', load, apply: () => {} });
		refresher.start();
		calls[0]!.reject(Object.assign(new Error('Server exploded'), { status: 500 }));
		await vi.advanceTimersByTimeAsync(0);
		expect(warn).toHaveBeenCalledWith('Refresh of requests failed: 500 Server exploded');
		refresher.stop();
		warn.mockRestore();
	});
});
