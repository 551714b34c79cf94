import { describe, expect, it, vi } from 'vitest';
import { readDocument, type ArchiveDocument, type ViewerRecord } from './records';
import { ViewerState } from './viewer.svelte';

const doc = (kind: string, orig_path: string) =>
	readDocument({ id: `d-${kind}`, kind, orig_path, status: 'ready' }) as ArchiveDocument;

function setup(record: Partial<ViewerRecord>, text = '') {
	let n = 0;
	const urls = {
		made: [] as { url: string; type: string }[],
		revoked: [] as string[],
		create(_b: Uint8Array, type: string) {
			const url = `blob:x/${++n}`;
			this.made.push({ url, type });
			return url;
		},
		revoke(url: string) {
			this.revoked.push(url);
		}
	};
	const api = {
		viewer: vi.fn(async () => ({ source: null, hasFile: true, canonicalText: null, ...record })),
		file: vi.fn(async () => new Uint8Array([1, 2])),
		text: vi.fn(async () => text)
	};
	return { viewer: new ViewerState(api, urls), api, urls };
}

describe('viewer', () => {
	it.each([
		['pdf', '/a/x.pdf', 'application/pdf', false],
		['image', '/a/x.PNG', 'image/png', true],
		['audio', '/a/x.m4a', 'audio/mp4', true],
		['video', '/a/x.mov', 'video/quicktime', true]
	])('%s: bytes under %s', async (kind, path, type, asksText) => {
		const { viewer, api, urls } = setup({}, 'trascrizione');
		await viewer.open(doc(kind, path));
		expect(viewer.media?.type).toBe(type);
		expect(urls.made.map((m) => m.type)).toEqual([type]);
		expect(api.text).toHaveBeenCalledTimes(asksText ? 1 : 0);
		viewer.close();
		expect(urls.revoked).toEqual(['blob:x/1']);
	});

	it('a document page saved as HTML is never framed', async () => {
		const { viewer, urls } = setup({});
		await viewer.open(doc('image', '/a/page.html'));
		expect(viewer.media).toBeNull();
		expect(urls.made).toEqual([]);
	});

	it('md text, no file: canonical text first, an empty text counts as none', async () => {
		const a = setup({ hasFile: false, canonicalText: '# Titolo' });
		await a.viewer.open(doc('md', '/a/n.md'));
		expect([a.viewer.text, a.api.file.mock.calls.length, a.api.text.mock.calls.length]).toEqual([
			'# Titolo',
			0,
			0
		]);
		const b = setup({ hasFile: false }, '');
		await b.viewer.open(doc('txt', '/a/n.txt'));
		expect(b.viewer.text).toBeNull();
	});

	it('an answer after the close or after another document makes no address', async () => {
		let release!: () => void;
		const { viewer, api, urls } = setup({});
		api.file.mockImplementationOnce(
			() => new Promise((ok) => (release = () => ok(new Uint8Array([9]))))
		);
		const first = viewer.open(doc('pdf', '/a/1.pdf'));
		await Promise.resolve();
		await Promise.resolve();
		const second = viewer.open(doc('image', '/a/2.png'));
		release();
		await Promise.all([first, second]);
		expect(urls.made.map((m) => m.type)).toEqual(['image/png']);
		expect(viewer.document?.id).toBe('d-image');
	});

	it('a failure keeps its text', async () => {
		const { viewer, api } = setup({});
		api.viewer.mockRejectedValueOnce('documento non valido');
		await viewer.open(doc('pdf', '/a/1.pdf'));
		expect([viewer.error, viewer.loading]).toEqual(['documento non valido', false]);
	});
});
