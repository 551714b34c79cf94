import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeShell, type FakeShell } from '../fake';
import { fakeHttpPlugin } from '../fake-http';
import { open, openFiles } from './dialog';
import * as fs from './fs';
import { fetch } from './http';
import { downloadAndInstall, type DownloadEvent } from './updater';

let shell: FakeShell;
beforeEach(() => {
	shell = installFakeShell(window, 'main');
});
afterEach(() => shell.restore());

describe('http fetch', () => {
	it('sends the body as raw bytes with method, URL and headers in x- headers', async () => {
		let sent: { bytes?: Uint8Array; headers: Headers } | undefined;
		shell.handle('plugin:http|fetch', (_args, request) => {
			sent = request;
			return { rid: 4 };
		});
		shell.handle('plugin:http|fetch_send', () => ({
			status: 201,
			statusText: 'Created',
			url: 'https://api.test/final',
			headers: [['content-type', 'application/json']]
		}));
		// A Uint8Array of the page's realm, as the fake shell answers raw bytes only for those.
		shell.handle(
			'plugin:http|fetch_read_body',
			() => new Uint8Array(new TextEncoder().encode('{"ok":true}'))
		);
		const response = await fetch('https://api.test/v1/è', {
			method: 'post',
			headers: { Authorization: 'Bearer t' },
			body: new Uint8Array([0, 255, 7])
		});
		expect(sent?.bytes).toEqual(new Uint8Array([0, 255, 7]));
		expect(sent?.headers.get('x-method')).toBe('POST');
		expect(decodeURIComponent(sent?.headers.get('x-url') ?? '')).toBe('https://api.test/v1/è');
		expect(JSON.parse(decodeURIComponent(sent?.headers.get('x-headers') ?? ''))).toEqual([
			['authorization', 'Bearer t']
		]);
		expect(response.status).toBe(201);
		expect(response.statusText).toBe('Created');
		expect(response.url).toBe('https://api.test/final');
		expect(await response.json()).toEqual({ ok: true });
	});

	it('gives a 204 answer no body and passes refusals on as their text', async () => {
		shell.handle('plugin:http|fetch', () => ({ rid: 1 }));
		shell.handle('plugin:http|fetch_send', () => ({
			status: 204,
			statusText: '',
			url: 'x',
			headers: []
		}));
		shell.handle('plugin:http|fetch_read_body', () => new Uint8Array());
		expect((await fetch('https://a.test')).body).toBeNull();
		shell.handle('plugin:http|fetch', () => {
			throw 'url not allowed on the configured scope: http://evil.test/';
		});
		await expect(fetch('http://evil.test/')).rejects.toBe(
			'url not allowed on the configured scope: http://evil.test/'
		);
	});

	it('cancels the request in the core when aborted while the body arrives', async () => {
		let release: (() => void) | undefined;
		shell.handle('plugin:http|fetch', () => ({ rid: 9 }));
		shell.handle('plugin:http|fetch_send', () => ({
			status: 200,
			statusText: 'OK',
			url: 'u',
			headers: []
		}));
		shell.handle(
			'plugin:http|fetch_read_body',
			() =>
				new Promise((_resolve, reject) => {
					release = () => reject('Request cancelled');
				})
		);
		shell.handle('plugin:http|fetch_cancel', (args) => {
			expect(args).toEqual({ rid: 9 });
			release?.();
			return null;
		});
		const controller = new AbortController();
		const pending = fetch('https://a.test/big', { signal: controller.signal });
		await new Promise<void>((resolve) => {
			const waitForBody = () => (release ? resolve() : setTimeout(waitForBody, 1));
			waitForBody();
		});
		controller.abort();
		await expect(pending).rejects.toMatchObject({ name: 'AbortError' });
		expect(shell.calls.map((call) => call.cmd)).toContain('plugin:http|fetch_cancel');
	});
});

describe('a request body bound', () => {
	it('travels to the core as x-max-body, only when given', async () => {
		const sent: Array<string | null> = [];
		shell.handle('plugin:http|fetch', (_args, request) => {
			sent.push(request.headers.get('x-max-body'));
			return { rid: 1 };
		});
		shell.handle('plugin:http|fetch_send', () => ({
			status: 200,
			statusText: 'OK',
			url: 'u',
			headers: []
		}));
		shell.handle('plugin:http|fetch_read_body', () => new Uint8Array());
		await fetch('https://a.test/page', { maxBodyBytes: 2_000_000 });
		await fetch('https://a.test/page');
		expect(sent).toEqual(['2000000', null]);
	});

	// The browser tests' stand-in for the core keeps the core's rules: an
	// announced length over the bound fails the head, an unannounced one stops
	// being read at the bound, and a bad bound is refused.
	it.each([
		['announced over', { 'content-length': '1001' }, 1001, 'head'],
		['unannounced over', {}, 5000, 'body'],
		['unannounced at the bound', {}, 1000, null]
	] as const)('the fake shell: %s', async (_name, headers, size, fails) => {
		let pulled = 0;
		const pageFetch = (async () => {
			const stream = new ReadableStream<Uint8Array>({
				pull(controller) {
					const left = size - pulled;
					if (left <= 0) return controller.close();
					const chunk = Math.min(500, left);
					pulled += chunk;
					controller.enqueue(new Uint8Array(chunk));
				}
			});
			return new Response(stream, { headers });
		}) as unknown as typeof globalThis.fetch;
		const plugin = fakeHttpPlugin(pageFetch);
		const request = (max: string) => ({
			cmd: 'plugin:http|fetch',
			headers: new Headers({ 'x-url': encodeURIComponent('https://a.test/p'), 'x-max-body': max })
		});
		const { rid } = (await plugin['plugin:http|fetch']!({}, request('1000'))) as { rid: number };
		const tooLarge =
			'error sending request for url (https://a.test/p): the response body is larger than 1000 bytes';
		const head = plugin['plugin:http|fetch_send']!({ rid }, request('1000'));
		if (fails === 'head') return expect(head).rejects.toBe(tooLarge);
		await head;
		const body = plugin['plugin:http|fetch_read_body']!({ rid }, request('1000'));
		if (fails === 'body') {
			await expect(body).rejects.toBe(tooLarge);
			expect(pulled).toBeLessThan(size);
		} else expect(((await body) as Uint8Array).length).toBe(size);
		for (const bad of ['0', 'x', '67108865'])
			expect(() => plugin['plugin:http|fetch']!({}, request(bad))).toThrow(
				'argument x-max-body must be a number of bytes from 1 to 67108864'
			);
	});
});

describe('fs', () => {
	it('writes bytes as a raw body with the path percent-encoded', async () => {
		let seen: { bytes?: Uint8Array; headers: Headers } | undefined;
		shell.handle('plugin:fs|write_file', (_args, request) => {
			seen = request;
			return null;
		});
		await fs.writeFile('calls/call è.mp4', new Uint8Array([1, 2]), {
			baseDir: 'AppData',
			append: true
		});
		expect(seen?.bytes).toEqual(new Uint8Array([1, 2]));
		expect(decodeURIComponent(seen?.headers.get('x-path') ?? '')).toBe('calls/call è.mp4');
		expect(seen?.headers.get('x-base-dir')).toBe('AppData');
		expect(seen?.headers.get('x-append')).toBe('true');
		expect(seen?.headers.get('x-create-new')).toBeNull();
	});

	it('reads slices through an open handle and closes it', async () => {
		shell.handle('plugin:fs|open', () => ({ rid: 3 }));
		shell.handle('plugin:fs|seek', (args) => (args as { offset: number }).offset);
		shell.handle('plugin:fs|read', () => new Uint8Array([5, 6]));
		shell.handle('plugin:resources|close', () => null);
		const file = await fs.open('calls/a.mp4', { baseDir: 'AppData', read: true });
		expect(await file.seek(10)).toBe(10);
		expect(await file.read(2)).toEqual(new Uint8Array([5, 6]));
		await file.close();
		expect(shell.calls.map((call) => [call.cmd, call.args])).toEqual([
			['plugin:fs|open', { path: 'calls/a.mp4', read: true, baseDir: 'AppData' }],
			['plugin:fs|seek', { rid: 3, offset: 10, whence: 'start' }],
			['plugin:fs|read', { rid: 3, len: 2 }],
			['plugin:resources|close', { rid: 3 }]
		]);
	});
});

describe('updater', () => {
	it('delivers the download events in order through a channel', async () => {
		shell.handle('plugin:updater|download_and_install', (args) => {
			const channel = (args as { onEvent: string }).onEvent;
			shell.send(channel, { event: 'Started', data: { contentLength: 10 } });
			shell.send(channel, { event: 'Progress', data: { chunkLength: 10 } });
			shell.send(channel, { event: 'Finished' });
			return null;
		});
		const events: DownloadEvent[] = [];
		await downloadAndInstall((event) => events.push(event));
		expect(events.map((event) => event.event)).toEqual(['Started', 'Progress', 'Finished']);
	});
});

describe('dialog', () => {
	it('one pick stays single; several files send multiple and the filters', async () => {
		const sent: unknown[] = [];
		shell.handle('plugin:dialog|open', (args) => {
			sent.push(args);
			return sent.length === 1 ? '/a' : ['/a.pdf', '/b.PDF'];
		});
		expect(await open({ directory: true })).toBe('/a');
		const filters = [{ name: 'Documents', extensions: ['pdf'] }];
		expect(await openFiles({ title: 'Pick', filters })).toEqual(['/a.pdf', '/b.PDF']);
		expect(sent).toEqual([
			{ directory: true, multiple: false },
			{ title: 'Pick', filters, directory: false, multiple: true }
		]);
	});
});
