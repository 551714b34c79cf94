import { describe, expect, it, vi } from 'vitest';
import { clock, toVideo, Tutorials, type TutorialDeps } from './tutorials.svelte';

const ok = (body: unknown) => new Response(JSON.stringify(body), { status: 200 });
const record = { title: 'Come funziona', duration: 65, mp4: 'v.mp4', poster: 'p.jpg' };
const flush = () => new Promise((r) => setTimeout(r, 0));

function setup(files: Record<string, unknown>, catalogue: () => Promise<Response>) {
	let time = 1_000_000;
	const fetched: string[] = [];
	const sent: Array<{ path: string; body: unknown }> = [];
	let language = 'en';
	const deps: TutorialDeps = {
		apiRequest: vi.fn(async (path: string, init?: { method?: string; body?: unknown }) => {
			if (init?.method === 'PUT') {
				sent.push({ path, body: JSON.parse(String(init.body)) });
				return new Response(null, { status: 204 });
			}
			return catalogue();
		}),
		fetchFile: async (url) => {
			fetched.push(url);
			return url in files ? ok(files[url]) : new Response('no', { status: 404 });
		},
		language: () => language,
		now: () => time
	};
	return {
		store: new Tutorials(deps),
		deps,
		fetched,
		sent,
		advance: (ms: number) => (time += ms),
		setLanguage: (l: string) => (language = l)
	};
}

const catalogueOk = async () =>
	ok({ base: 'https://videos.test/t/', seen: { quotes: 'watched', brand: 'dismissed' } });

describe('tutorials', () => {
	it('falls back to the Italian video when the current language has none', async () => {
		const t = setup({ 'https://videos.test/t/progetto/it/latest.json': record }, catalogueOk);
		expect(t.store.of('progetto')).toBeNull();
		await flush();
		await flush();
		expect(t.fetched).toEqual([
			'https://videos.test/t/progetto/en/latest.json',
			'https://videos.test/t/progetto/it/latest.json'
		]);
		expect(t.store.of('progetto')).toMatchObject({
			mp4: 'v.mp4',
			dir: 'https://videos.test/t/progetto/it'
		});
	});

	it('tries only "it" when the language is Italian, and a bad record means no video', async () => {
		const t = setup(
			{ 'https://videos.test/t/progetto/it/latest.json': { mp4: 'v.mp4' } },
			catalogueOk
		);
		t.setLanguage('it');
		t.store.of('progetto');
		await flush();
		await flush();
		expect(t.fetched).toEqual(['https://videos.test/t/progetto/it/latest.json']);
		expect(t.store.of('progetto')).toBeNull();
	});

	it('asks the catalogue again only 30 seconds after a failure', async () => {
		let calls = 0;
		const t = setup({}, async () => {
			calls++;
			throw new Error('down');
		});
		vi.spyOn(console, 'warn').mockImplementation(() => undefined);
		expect(await t.store.load()).toBe(false);
		t.advance(29_999);
		expect(await t.store.load()).toBe(false);
		expect(calls).toBe(1);
		t.advance(1);
		expect(await t.store.load()).toBe(false);
		expect(calls).toBe(2);
	});

	it('a failed lookup is tried again by the next question', async () => {
		let up = false;
		const t = setup({ 'https://videos.test/t/bandi/en/latest.json': record }, async () => {
			if (!up) throw new Error('down');
			return catalogueOk();
		});
		vi.spyOn(console, 'warn').mockImplementation(() => undefined);
		t.store.of('bandi');
		await flush();
		up = true;
		t.advance(30_000);
		t.store.of('bandi');
		await flush();
		await flush();
		expect(t.store.of('bandi')?.title).toBe('Come funziona');
	});

	it('"watched" is final; other states are recorded and sent', async () => {
		const t = setup({}, catalogueOk);
		await t.store.load();
		expect(t.store.isNew('progetto')).toBe(true);
		expect(t.store.isNew('brand')).toBe(false);
		t.store.mark('quotes', 'dismissed');
		t.store.mark('brand', 'watched');
		t.store.mark('brand', 'dismissed');
		expect(t.store.seen).toEqual({ quotes: 'watched', brand: 'watched' });
		expect(t.sent).toEqual([{ path: '/tutorials/brand', body: { state: 'watched' } }]);
	});
});

describe('video records', () => {
	it.each([
		[{ mp4: 'a.mp4' }, false],
		[{ poster: 'p.jpg' }, false],
		[null, false],
		['text', false],
		[{ mp4: 'a.mp4', poster: 'p.jpg', duration: 'long' }, true]
	])('%j is a video: %s', (raw, isVideo) => {
		expect(toVideo(raw, '/d') !== null).toBe(isVideo);
	});

	it.each([
		[0, '0:00'],
		[65.4, '1:05'],
		[59.6, '1:00'],
		[NaN, '0:00']
	])('clock of %s', (s, text) => expect(clock(s)).toBe(text));
});
