import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { Channel } from './channel';
import { emit, emitTo, listen, once } from './event';
import { installFakeShell, type FakeShell } from './fake';
import { commandUrl, invoke } from './invoke';
import { externalLinkTarget } from './opener-links';

let shell: FakeShell;
beforeEach(() => {
	shell = installFakeShell(window, 'main');
});
afterEach(() => shell.restore());

describe('invoke', () => {
	it('percent-encodes the command name into the IPC URL', () => {
		expect(commandUrl('plugin:fs|read_text_file')).toBe(
			'ipc://localhost/plugin%3Afs%7Cread_text_file'
		);
		expect(commandUrl('app_profile')).toBe('ipc://localhost/app_profile');
	});

	it('sends JSON arguments and resolves with the JSON answer', async () => {
		shell.handle('app_profile', () => ({ email: 'a@b.it', team: null }));
		await expect(invoke('app_profile', { scope: 'x' })).resolves.toEqual({
			email: 'a@b.it',
			team: null
		});
		expect(shell.calls.at(-1)).toMatchObject({
			cmd: 'app_profile',
			args: { scope: 'x' },
			headers: { 'content-type': 'application/json' }
		});
	});

	it('resolves null for a null answer', async () => {
		shell.handle('call_guard', () => null);
		await expect(invoke('call_guard', { active: true })).resolves.toBeNull();
	});

	it('sends raw bytes with x- headers and resolves raw answers as bytes', async () => {
		shell.handle('echo_bytes', (args, request) => {
			const bytes = args as Uint8Array;
			return Uint8Array.from([...bytes].reverse(), (b) => b + Number(request.headers.get('x-add')));
		});
		const answer = await invoke<ArrayBuffer>('echo_bytes', Uint8Array.of(1, 2, 3), {
			headers: { 'x-add': '10' }
		});
		expect(answer).toBeInstanceOf(ArrayBuffer);
		expect([...new Uint8Array(answer)]).toEqual([13, 12, 11]);
		expect(shell.calls.at(-1)?.headers['content-type']).toBe('application/octet-stream');
	});

	it('sends only the viewed part of a byte array', async () => {
		shell.handle('length', (args) => (args as Uint8Array).length);
		const whole = Uint8Array.of(9, 9, 1, 2, 9);
		await expect(invoke('length', whole.subarray(2, 4))).resolves.toBe(2);
	});

	it.each([
		[
			'a thrown string',
			() => {
				throw 'Disk full';
			},
			'Disk full'
		],
		[
			'a thrown error',
			() => {
				throw new Error('No such file');
			},
			'No such file'
		]
	])('rejects with the plain error text for %s', async (_name, handler, text) => {
		shell.handle('fails', handler);
		await expect(invoke('fails')).rejects.toBe(text);
	});

	it('rejects an unknown command with its text', async () => {
		await expect(invoke('no_such_command')).rejects.toBe('Command no_such_command not found');
	});
});

describe('Channel', () => {
	it('serialises as its reference and delivers many messages in order', async () => {
		const received: number[] = [];
		const channel = new Channel<number>((n) => received.push(n));
		shell.handle('stream', (args) => {
			const ref = (args as { onEvent: string }).onEvent;
			for (let i = 0; i < 500; i++) shell.send(ref, i);
			return null;
		});
		expect(JSON.stringify({ onEvent: channel })).toBe(`{"onEvent":"__CHANNEL__:${channel.id}"}`);
		await invoke('stream', { onEvent: channel });
		expect(received).toEqual(Array.from({ length: 500 }, (_, i) => i));
	});

	it('gives each channel its own number and stops delivery once closed', () => {
		const a: unknown[] = [];
		const first = new Channel((m) => a.push(m));
		const second = new Channel(() => {});
		expect(second.id).not.toBe(first.id);
		const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
		first.close();
		shell.send(first.toJSON(), 'late');
		expect(a).toEqual([]);
		expect(warn).toHaveBeenCalled();
		warn.mockRestore();
	});

	it('keeps delivering after a callback throws', () => {
		const seen: string[] = [];
		const channel = new Channel<string>((m) => {
			seen.push(m);
			if (m === 'boom') throw new Error('handler failed');
		});
		const error = vi.spyOn(console, 'error').mockImplementation(() => {});
		shell.send(channel.toJSON(), 'boom');
		shell.send(channel.toJSON(), 'after');
		expect(seen).toEqual(['boom', 'after']);
		error.mockRestore();
	});
});

describe('events', () => {
	it('round-trips an event emitted by the page to its own listener', async () => {
		const got: unknown[] = [];
		const unlisten = await listen<{ n: number }>('ping', (e) => got.push(e.payload));
		await emit('ping', { n: 1 });
		await unlisten();
		await emit('ping', { n: 2 });
		expect(got).toEqual([{ n: 1 }]);
	});

	it('delivers core events with their name and payload', async () => {
		const got: unknown[] = [];
		await listen<string[]>('deep-link://new-url', (e) => got.push([e.event, e.payload]));
		shell.emit('deep-link://new-url', ['shop.1.app://callback']);
		expect(got).toEqual([['deep-link://new-url', ['shop.1.app://callback']]]);
	});

	it('once fires a single time', async () => {
		let count = 0;
		await once('tick', () => count++);
		shell.emit('tick');
		shell.emit('tick');
		expect(count).toBe(1);
	});

	it('emitTo reaches listeners only in the named window', async () => {
		const got: unknown[] = [];
		await listen('call-ended', (e) => got.push(e.payload), { target: 'main' });
		await emitTo('call', 'call-ended', 'not for main');
		await emitTo('main', 'call-ended', 'for main');
		expect(got).toEqual(['for main']);
	});

	it('rejects when listening is refused', async () => {
		shell.handle('plugin:event|listen', () => {
			throw 'event not allowed';
		});
		await expect(listen('x', () => {})).rejects.toBe('event not allowed');
	});
});

describe('opener link rule', () => {
	function click(html: string, init: MouseEventInit): string | null {
		document.body.innerHTML = html;
		const link = document.querySelector('a') as HTMLAnchorElement;
		const event = new MouseEvent('click', { bubbles: true, cancelable: true, ...init });
		Object.defineProperty(event, 'target', { value: link.firstElementChild ?? link });
		return externalLinkTarget(event);
	}

	it.each([
		[
			'primary click, target _blank, https',
			'<a href="https://example.com/a" target="_blank"><b>x</b></a>',
			{ button: 0 },
			'https://example.com/a'
		],
		[
			'ctrl click without target',
			'<a href="http://example.com/">x</a>',
			{ button: 0, ctrlKey: true },
			'http://example.com/'
		],
		[
			'shift click on mailto',
			'<a href="mailto:a@b.it">x</a>',
			{ button: 0, shiftKey: true },
			'mailto:a@b.it'
		],
		[
			'tel with target _blank',
			'<a href="tel:+390123" target="_blank">x</a>',
			{ button: 0 },
			'tel:+390123'
		],
		[
			'plain click stays in the webview',
			'<a href="https://example.com/">x</a>',
			{ button: 0 },
			null
		],
		[
			'file scheme is never opened',
			'<a href="file:///tmp/x.txt" target="_blank">x</a>',
			{ button: 0 },
			null
		],
		[
			'custom scheme is never opened',
			'<a href="shop.1.app://x" target="_blank">x</a>',
			{ button: 0 },
			null
		],
		[
			'middle click on _blank is not a primary click',
			'<a href="https://example.com/" target="_blank">x</a>',
			{ button: 1 },
			null
		]
	])('%s', (_name, html, init, expected) => {
		expect(click(html, init)).toBe(expected);
	});
});

describe('bridge', () => {
	it('installs once, read-only, and keeps its callbacks across a second install', async () => {
		const { createBridge, installBridge } = await import('./bridge');
		const target = {} as Window;
		const first = installBridge(target);
		const got: unknown[] = [];
		const id = first.register((p) => got.push(p));
		expect(installBridge(target)).toBe(first);
		expect(() => {
			(target as { __QUILO_IPC__?: unknown }).__QUILO_IPC__ = createBridge();
		}).toThrow();
		target.__QUILO_IPC__?.dispatch(id, 'kept');
		expect(got).toEqual(['kept']);
	});
});
