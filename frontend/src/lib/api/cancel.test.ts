// A screen that goes away aborts its requests: the abort must reach the core
// as "fetch_cancel" for the request's rid, through the app's one HTTP path.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { http } from '$lib/frame/platform';
import { installFakeShell, type FakeShell } from '$lib/shell/fake';
import { createAdminApi } from './admin-api';
import { createCustomerApi } from './customer-api';
import { createRequester } from './request';

let shell: FakeShell;
let cancelled: number[];

/** A core whose request `rid` 7 stalls at the given stage until cancelled. */
function stallAt(stage: 'head' | 'body') {
	let fail: ((text: string) => void) | undefined;
	const stall = () => new Promise((_ok, reject) => (fail = reject));
	shell.handle('plugin:http|fetch', () => ({ rid: 7 }));
	shell.handle('plugin:http|fetch_send', () =>
		stage === 'head' ? stall() : { status: 200, statusText: 'OK', url: 'u', headers: [] }
	);
	shell.handle('plugin:http|fetch_read_body', () =>
		stage === 'body' ? stall() : new Uint8Array()
	);
	shell.handle('plugin:http|fetch_cancel', (args) => {
		cancelled.push((args as { rid: number }).rid);
		fail?.('Request cancelled');
		return null;
	});
	return { started: () => fail !== undefined };
}

const requester = () =>
	createRequester({
		http,
		tokens: { getAccessToken: async () => 'tok', forceRefresh: async () => 'tok-2' },
		apiBase: () => 'http://api.test/app',
		actingHeaders: () => ({})
	});

async function until(check: () => boolean) {
	for (let i = 0; i < 200 && !check(); i++) await new Promise((r) => setTimeout(r, 1));
	expect(check()).toBe(true);
}

beforeEach(() => {
	shell = installFakeShell(window, 'main');
	cancelled = [];
});
afterEach(() => shell.restore());

describe('cancelling a request', () => {
	it.each(['head', 'body'] as const)(
		'an abort while waiting for the %s sends fetch_cancel and rejects with AbortError',
		async (stage) => {
			const core = stallAt(stage);
			const controller = new AbortController();
			const pending = requester().apiRequest('/requests', { signal: controller.signal });
			await until(core.started);
			controller.abort();
			await expect(pending).rejects.toMatchObject({ name: 'AbortError' });
			expect(cancelled).toEqual([7]);
		}
	);

	it('an already aborted signal sends nothing to the core', async () => {
		stallAt('head');
		const controller = new AbortController();
		controller.abort();
		await expect(
			requester().adminRequest('/admin/companies', { signal: controller.signal })
		).rejects.toMatchObject({ name: 'AbortError' });
		expect(shell.calls.filter((c) => c.cmd.startsWith('plugin:http|'))).toEqual([]);
	});
});

describe('refreshed reads carry the signal', () => {
	const customer = () => createCustomerApi(requester(), async (_co, file) => file);
	const admin = () => createAdminApi(requester());
	it.each([
		['block', (s: AbortSignal) => customer().get('42', 'i-1', 'b-1', s)],
		['automations', (s: AbortSignal) => customer().automations('42', 'i-1', 'b-1', s)],
		['companies', (s: AbortSignal) => admin().companies(s)],
		['waiting', (s: AbortSignal) => admin().waiting(s)],
		['parked', (s: AbortSignal) => admin().waitingParked(s)],
		['today', (s: AbortSignal) => admin().today(s)],
		['calendar', (s: AbortSignal) => admin().calendar('2026-12-01', '2026-12-31', s)]
	])('%s', async (_name, read) => {
		const core = stallAt('head');
		const controller = new AbortController();
		const pending = read(controller.signal);
		await until(core.started);
		controller.abort();
		await expect(pending).rejects.toMatchObject({ name: 'AbortError' });
		expect(cancelled).toEqual([7]);
	});
});
