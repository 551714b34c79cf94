import { describe, expect, it, vi } from 'vitest';
import type { ArchiveApi } from './api';
import { ChatState } from './chat.svelte';
import { readStatus } from './records';
import { ArchiveScreenState } from './screen.svelte';
import { SettingsState } from './settings.svelte';

function setup(status: object, setup: 'ready' | 'idle' = 'ready') {
	const calls: string[] = [];
	const record =
		(name: string, answer: unknown = undefined) =>
		async (...args: unknown[]) => {
			calls.push(
				args.length && typeof args[0] !== 'function' ? `${name} ${JSON.stringify(args[0])}` : name
			);
			return answer;
		};
	const api = {
		installLocal: record('installLocal'),
		useLocal: record('useLocal'),
		installAudio: record('installAudio'),
		stop: record('stop'),
		useSync: record('useSync'),
		syncState: record('syncState', 4),
		syncInvite: record('syncInvite', 'tk'),
		syncJoin: record('syncJoin'),
		setTerms: vi.fn(async () => ['A'])
	} as unknown as ArchiveApi;
	const chat = new ChatState({
		api: {
			ask: vi.fn(),
			reveal: vi.fn(),
			forget: vi.fn(async () => {}),
			localChat: vi.fn(),
			localChatStop: vi.fn()
		},
		claudeStop: vi.fn()
	});
	const screen = new ArchiveScreenState({
		api,
		chat,
		companyId: '42',
		instance: 'a1',
		language: () => 'it',
		claudeReady: () => true
	});
	screen.status = readStatus({ supported: true, version: '1.0.0', modelsReady: true, ...status });
	screen.setup = setup;
	vi.spyOn(screen, 'refresh').mockImplementation(async () => void calls.push('refresh'));
	const notify = { error: vi.fn(), success: vi.fn() };
	return { settings: new SettingsState(screen, notify), calls, notify, screen, api };
}

describe('settings', () => {
	it.each([
		[
			'downloaded: straight to useLocal',
			{ ramGb: 32, localReady: true },
			['useLocal true', 'refresh']
		],
		[
			'not downloaded: installLocal first',
			{ ramGb: 32 },
			['installLocal', 'useLocal true', 'refresh']
		]
	])('model on: %s', async (_name, status, calls) => {
		const w = setup(status);
		await w.settings.localOn();
		expect(w.calls).toEqual(calls);
		expect(w.notify.success).toHaveBeenCalledWith('localOnToast');
		expect(w.settings.localBusy).toBe(false);
	});

	it('audio: install, stop, refresh, then the toast', async () => {
		const w = setup({});
		await w.settings.audioOn();
		expect(w.calls).toEqual(['installAudio', 'stop', 'refresh']);
		expect(w.notify.success).toHaveBeenCalledWith('audioReady');
	});

	it.each([
		['sync on and ready', { syncOn: true }, 'ready', 4],
		['sync off', {}, 'ready', null],
		['not ready', { syncOn: true }, 'idle', null]
	] as const)('sync state read only with %s', async (_name, status, stage, synced) => {
		const w = setup(status, stage);
		await w.settings.readSync();
		expect(w.settings.synced).toBe(synced);
	});

	it('switching sync clears the invite; a join sends the trimmed code; an empty code sends nothing', async () => {
		const w = setup({ syncOn: true });
		await w.settings.makeInvite();
		expect(w.settings.invite).toBe('tk');
		await w.settings.switchSync(false);
		expect(w.settings.invite).toBeNull();
		w.settings.joinCode = '   ';
		await w.settings.join();
		expect(w.calls).not.toContain('syncJoin "   "');
		w.settings.joinCode = '  tk-2 ';
		await w.settings.join();
		expect(w.calls).toContain('syncJoin "tk-2"');
		expect(w.settings.joinCode).toBe('');
	});

	it('terms are saved only while ready; a failure is shown', async () => {
		const w = setup({});
		w.screen.terms = 'failed';
		await w.settings.saveTerms();
		expect(w.api.setTerms).not.toHaveBeenCalled();
		w.screen.terms = 'ready';
		vi.mocked(w.api.setTerms).mockRejectedValueOnce(new Error('quilo-api 500'));
		await w.settings.saveTerms();
		expect(w.notify.error).toHaveBeenCalledWith('quilo-api 500');
	});
});
