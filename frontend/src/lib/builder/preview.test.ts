import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, type FakeShell } from '$lib/shell/fake';
import { ProjectPreview, previewFor, stopPreviewOf } from './preview.svelte';
import type { ProjectType } from './types';

let shell: FakeShell;
let running: Set<string>;
beforeEach(() => {
	shell = installFakeShell(window, 'main');
	running = new Set();
	// The core's rules: one run per folder; stopping an idle folder is fine.
	shell.handle('preview_start', (args) => {
		const { path } = args as { path: string };
		if (running.has(path)) throw "l'anteprima è già avviata";
		running.add(path);
		return null;
	});
	shell.handle('preview_stop', () => null);
	shell.handle('project_read', () => null);
});
afterEach(() => shell.restore());

const starts = () => shell.calls.filter((c) => c.cmd === 'preview_start');
const channel = (n = -1) => String((starts().at(n)?.args as { events: string }).events);
const send = (event: unknown, n = -1) =>
	shell.send(channel(n), typeof event === 'string' ? event : JSON.stringify(event));
let folder = 0;
const make = (type: ProjectType = 'astro') =>
	new ProjectPreview({ path: `/q/c/p${++folder}`, project: { type } });
const line = (text: string) => ({ type: 'line', text });

describe('events of a run', () => {
	it.each<[string, unknown[], string, string | null, string | null]>([
		['install step', [{ type: 'step', step: 'install' }], 'installing', null, null],
		[
			'dev step',
			[
				{ type: 'step', step: 'install' },
				{ type: 'step', step: 'dev' }
			],
			'starting',
			null,
			null
		],
		[
			'address',
			[{ type: 'url', url: 'http://localhost:4321/' }],
			'running',
			'http://localhost:4321/',
			null
		],
		[
			'exit 0 by itself',
			[
				{ type: 'url', url: 'http://l/' },
				{ type: 'exit', code: 0 }
			],
			'stopped',
			null,
			null
		],
		['exit null', [{ type: 'exit', code: null }], 'stopped', null, null],
		[
			'stopped exit',
			[line('x'), { type: 'exit', code: 143, stopped: true }],
			'stopped',
			null,
			null
		],
		[
			'failing exit shows the last line',
			[line('npm ERR! a'), line('npm ERR! b'), { type: 'exit', code: 1 }],
			'error',
			null,
			'npm ERR! b'
		],
		[
			'blank last lines are skipped',
			[line('spawn failed'), line('  '), line(''), { type: 'exit', code: 127 }],
			'error',
			null,
			'spawn failed'
		],
		['no lines at all', [{ type: 'exit', code: 2, step: 'install' }], 'error', null, 'exit 2'],
		[
			'not JSON and unknown types are ignored',
			['nope', '[1]', '{"type":"weird"}', { type: 'url', url: 7 }],
			'starting',
			null,
			null
		]
	])('%s', async (_name, events, status, url, error) => {
		const preview = make();
		await preview.start();
		for (const event of events) send(event);
		expect(preview.status).toBe(status);
		expect(preview.url).toBe(url);
		expect(preview.error).toBe(error);
	});

	it('sends the folder and the kind, and a start while active does nothing', async () => {
		const preview = make('void');
		await preview.start();
		await preview.start();
		expect(starts()).toHaveLength(1);
		expect(starts()[0]?.args).toEqual({
			path: preview.session.path,
			kind: 'node',
			events: channel()
		});
		expect(preview.active).toBe(true);
	});

	it('keeps the last 80 lines and draws them in one go', async () => {
		const preview = make();
		await preview.start();
		for (let i = 1; i <= 500; i++) send(line(`l${i}`));
		expect(preview.lines).toEqual([]);
		await vi.waitFor(() => expect(preview.lines).toHaveLength(80));
		expect(preview.lines[0]).toBe('l421');
		expect(preview.lines.at(-1)).toBe('l500');
		send(line('l501'));
		await vi.waitFor(() => expect(preview.lines[0]).toBe('l422'));
	});
});

describe('line messages in the form the core sends', () => {
	it('are read when drawn; the ones that only look like lines are left out', async () => {
		const preview = make();
		await preview.start();
		const core = (text: unknown) => `{"text":${JSON.stringify(text)},"type":"line"}`;
		for (const message of [
			core('Caffè "Rossi" «1» 🚀'),
			'{"text":not json,"type":"line"}',
			core(42),
			core('a\nb'),
			'{"text":"x","type":"step","y":{"type":"line"}}',
			JSON.stringify(line('other key order'))
		])
			send(message);
		await vi.waitFor(() => expect(preview.lines).toHaveLength(3));
		expect(preview.lines).toEqual(['Caffè "Rossi" «1» 🚀', 'a\nb', 'other key order']);
		send(core('npm ERR! missing script: dev'));
		send(core(''));
		send({ type: 'exit', code: 1 });
		expect(preview.error).toBe('npm ERR! missing script: dev');
	});
});

describe('starts, stops and refusals', () => {
	it('a refused start shows the core text', async () => {
		shell.handle('preview_start', () => {
			throw 'il progetto non ha ancora un package.json: fai partire prima il build';
		});
		const preview = make();
		await preview.start();
		expect(preview.status).toBe('error');
		expect(preview.error).toBe(
			'il progetto non ha ancora un package.json: fai partire prima il build'
		);
		expect(preview.active).toBe(false);
	});

	it('stop, then start before the old run ends: "già avviata", then the old exit stops it', async () => {
		const preview = make();
		await preview.start();
		send({ type: 'url', url: 'http://localhost:1/' });
		shell.handle('preview_stop', () => {
			throw 'boom';
		});
		await preview.stop();
		expect(preview.status).toBe('stopped');
		expect(preview.url).toBeNull();
		await preview.start();
		expect(preview.status).toBe('error');
		expect(preview.error).toBe("l'anteprima è già avviata");
		send({ type: 'exit', code: 143, stopped: true }, 0);
		expect(preview.status).toBe('stopped');
	});

	it("an older run's late events never touch a newer accepted run", async () => {
		const preview = make();
		await preview.start();
		send({ type: 'url', url: 'http://localhost:1/' });
		await preview.stop();
		running.clear();
		await preview.start();
		send({ type: 'url', url: 'http://localhost:2/' }, 1);
		send(line('old line'), 0);
		send({ type: 'exit', code: 1 }, 0);
		expect(preview.status).toBe('running');
		expect(preview.url).toBe('http://localhost:2/');
		send({ type: 'exit', code: 1 }, 1);
		expect(preview.status).toBe('error');
		expect(preview.error).toBe('exit 1');
	});

	it('a reloaded page starts "idle" and gets "già avviata" while the old server runs', async () => {
		running.add('/q/c/kept');
		const preview = new ProjectPreview({ path: '/q/c/kept', project: { type: 'astro' } });
		expect(preview.status).toBe('idle');
		await preview.start();
		expect(preview.error).toBe("l'anteprima è già avviata");
		expect(preview.active).toBe(false);
	});
});

describe('the shop of a Shopify project', () => {
	it.each([
		['{"store": "https://shop.myshopify.com/admin"}', { store: 'shop.myshopify.com' }],
		['{"store": 3}', {}],
		[null, {}],
		['{broken', {}]
	])('%s', async (text, sent) => {
		shell.handle('project_read', (args) => {
			expect(args).toMatchObject({ rel: '.quilo/requirements.json' });
			return text;
		});
		const preview = make('shopify');
		await preview.start();
		expect(starts()[0]?.args).toMatchObject({ kind: 'shopify', ...sent });
		if (!('store' in sent)) expect('store' in (starts()[0]?.args as object)).toBe(false);
	});

	it('a second press while the shop is read starts nothing more', async () => {
		shell.handle('project_read', () => '{"store": "shop.myshopify.com"}');
		const preview = make('shopify');
		await Promise.all([preview.start(), preview.start()]);
		expect(starts()).toHaveLength(1);
		expect(preview.status).toBe('starting');
	});

	it('a failing read sends no store', async () => {
		shell.handle('project_read', () => {
			throw 'percorso non valido';
		});
		await make('shopify').start();
		expect('store' in (starts()[0]?.args as object)).toBe(false);
	});
});

describe('one object per folder', () => {
	it.each<[ProjectType, boolean]>([
		['astro', true],
		['tarnwick_astro', true],
		['sveltekit', true],
		['shopify', true],
		['void', true],
		['webflow', false],
		['tarnwick_webflow', false],
		['hono', false]
	])('%s has a preview: %s', (type, available) => {
		expect(make(type).available).toBe(available);
	});

	it('previewFor shares the object; stopping a folder stops its run or asks the core anyway', async () => {
		const session = { path: '/q/c/shared', project: { type: 'astro' as const } };
		const a = previewFor(session);
		expect(previewFor({ ...session })).toBe(a);
		await a.start();
		await stopPreviewOf('/q/c/shared');
		expect(a.status).toBe('stopped');
		await stopPreviewOf('/q/c/unknown');
		expect(shell.calls.filter((c) => c.cmd === 'preview_stop').map((c) => c.args)).toEqual([
			{ path: '/q/c/shared' },
			{ path: '/q/c/unknown' }
		]);
	});
});
