import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { installFakeShell, type FakeShell } from '$lib/shell/fake';
import { callBrowserInstalled, openCallWindow } from './call-window';

let shell: FakeShell;
let windows: string[];

beforeEach(() => {
	shell = installFakeShell();
	windows = ['main'];
	shell.handle('plugin:window|get_all_windows', () => windows);
	shell.handle('plugin:webview|create_webview_window', () => null);
	shell.handle('plugin:window|set_focus', () => null);
	shell.handle('app_profile', () => ({ name: 'Anna' }));
});
afterEach(() => {
	shell.restore();
	vi.unstubAllGlobals();
});

const created = () =>
	shell.calls
		.filter((c) => c.cmd === 'plugin:webview|create_webview_window')
		.map((c) => (c.args as { options: Record<string, unknown> }).options);

describe('where the call window opens', () => {
	const request = { id: 'c-1', from: 'Anna', company: 'Rossi', mode: 'video' };
	const cases = [
		{
			name: 'a call, webview without peer connections',
			peer: false,
			incoming: false,
			browser: true
		},
		{
			name: 'the ringing panel, webview without peer connections',
			peer: false,
			incoming: true,
			browser: false
		},
		{ name: 'a call, webview with peer connections', peer: true, incoming: false, browser: false }
	];
	for (const c of cases)
		test(c.name, async () => {
			if (c.peer) vi.stubGlobal('RTCPeerConnection', class {});
			await openCallWindow({ ...request, incoming: c.incoming });
			const options = created()[0] ?? {};
			expect(created()).toHaveLength(1);
			expect(options.label).toBe('call');
			expect(!!options.browser).toBe(c.browser);
			expect(options.url).toBe(
				`/call?id=c-1${c.incoming ? '&incoming=1' : ''}&from=Anna&company=Rossi&mode=video`
			);
			// The browser places its own window; the panel's size and stacking are the webview's.
			if (c.browser) expect(options.width).toBeUndefined();
			else expect(options.alwaysOnTop).toBe(c.incoming);
		});

	test('an open call window gets the request and the focus instead', async () => {
		windows = ['main', 'call'];
		const opened: unknown[] = [];
		shell.handle('plugin:event|emit_to', (args) => (opened.push(args), null));
		await openCallWindow(request);
		expect(created()).toEqual([]);
		expect(opened).toEqual([expect.objectContaining({ target: 'call', event: 'call-open' })]);
	});
});

test.each([
	[{ name: 'Chromium' }, true],
	[{ name: null }, false]
])('browser status %j: installed %s', async (status, installed) => {
	shell.handle('browser_status', () => status);
	expect(await callBrowserInstalled()).toBe(installed);
});
