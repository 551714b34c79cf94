import { describe, expect, it, vi } from 'vitest';
import { keyDate, LiveKeysState } from './live-keys.svelte';

function dialog(
	keys: unknown[] = [
		{ id: 'a', label: 'Mac A' },
		{ id: 'b', label: 'Mac B' }
	]
) {
	let n = 0;
	const deps = {
		api: {
			liveKeys: vi.fn(async () => keys),
			createLiveKey: vi.fn(async (label: string) => {
				n++;
				return { id: `new-${n}`, key: `secret-${n}`, label, createdAt: '2026-12-16T10:00:00Z' };
			}),
			revokeLiveKey: vi.fn(async (_id: string) => {})
		},
		failed: vi.fn(),
		failureText: (e: unknown) => (e as Error).message,
		revoked: vi.fn(),
		copied: vi.fn(),
		writeClipboard: vi.fn(async (_t: string) => {})
	};
	return { state: new LiveKeysState(deps), deps };
}

describe('live keys dialog', () => {
	it('the confirmation moves between rows; the second press revokes', async () => {
		const { state, deps } = dialog();
		await state.open();
		await state.revoke('a');
		expect(state.confirming).toBe('a');
		await state.revoke('b');
		expect(state.confirming).toBe('b');
		expect(deps.api.revokeLiveKey).not.toHaveBeenCalled();
		await state.revoke('b');
		expect(deps.api.revokeLiveKey).toHaveBeenCalledWith('b');
		expect(state.keys?.map((k) => k.id)).toEqual(['a']);
		expect([state.confirming, state.revoking]).toEqual([null, null]);
		expect(deps.revoked).toHaveBeenCalledOnce();
	});

	it('a failed revoke keeps the key, shows the failure and ends the confirmation', async () => {
		const { state, deps } = dialog();
		await state.open();
		deps.api.revokeLiveKey.mockRejectedValueOnce(new Error('Already gone'));
		await state.revoke('a');
		await state.revoke('a');
		expect(state.keys?.map((k) => k.id)).toEqual(['a', 'b']);
		expect(deps.failed).toHaveBeenCalledOnce();
		expect(state.confirming).toBeNull();
	});

	it('two creations in one opening show only the second key; reopening hides it', async () => {
		const { state, deps } = dialog([]);
		await state.open();
		state.label = '  MacBook di Giulia  ';
		await state.create();
		expect(deps.api.createLiveKey).toHaveBeenLastCalledWith('MacBook di Giulia');
		expect([state.newKey, state.label]).toEqual(['secret-1', '']);
		await state.create();
		expect(deps.api.createLiveKey).toHaveBeenLastCalledWith('');
		expect(state.newKey).toBe('secret-2');
		expect(state.keys?.map((k) => [k.id, k.lastUsedAt])).toEqual([
			['new-2', null],
			['new-1', null]
		]);
		await state.copy();
		expect(deps.writeClipboard).toHaveBeenCalledWith('secret-2');
		expect(deps.copied).toHaveBeenCalledOnce();
		await state.revoke('new-1');
		await state.open();
		expect([state.newKey, state.confirming]).toEqual([null, null]);
	});

	it('a failed list shows its message; a failed creation keeps the label', async () => {
		const { state, deps } = dialog();
		deps.api.liveKeys.mockRejectedValueOnce(new Error('Keys unavailable'));
		await state.open();
		expect([state.error, state.keys]).toEqual(['Keys unavailable', null]);
		await state.open();
		deps.api.createLiveKey.mockRejectedValueOnce(new Error('Too many'));
		state.label = 'Mac';
		await state.create();
		expect([state.label, state.newKey, state.creating]).toEqual(['Mac', null, false]);
		expect(deps.failed).toHaveBeenCalledOnce();
	});

	it('a clipboard failure is silent', async () => {
		const { state, deps } = dialog([]);
		await state.open();
		await state.create();
		deps.writeClipboard.mockRejectedValueOnce(new Error('denied'));
		await state.copy();
		expect(deps.copied).not.toHaveBeenCalled();
	});

	it.each([
		['2026-11-02T09:00:00Z', 'en-GB', '2 November 2026'],
		['2026-11-02T09:00:00Z', 'it-IT', '2 novembre 2026'],
		['not a date', 'en-GB', ''],
		[null, 'en-GB', ''],
		[{}, 'en-GB', '']
	])('the date %j in %s reads %j', (value, tag, text) => {
		expect(keyDate(tag, value)).toBe(text);
	});
});
