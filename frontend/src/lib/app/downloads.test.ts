// Outside the app (a plain browser, no shell) a save becomes the browser's own
// download: the notice stays true and offers no "Show", as there is no file to reveal.
import { afterEach, describe, expect, it, vi } from 'vitest';

vi.mock('svelte-sonner', () => ({ toast: { error: vi.fn(), success: vi.fn() } }));

import { toast } from 'svelte-sonner';
import { saveDownload, saveWithNotice } from './downloads';

// jsdom's Blob has no text(); FileReader reads it.
const textOf = (blob: Blob | undefined) =>
	new Promise<string>((resolve, reject) => {
		if (!blob) return reject(new Error('no blob'));
		const reader = new FileReader();
		reader.onload = () => resolve(String(reader.result));
		reader.onerror = () => reject(reader.error);
		reader.readAsText(blob);
	});

describe('saving outside the app', () => {
	afterEach(() => vi.restoreAllMocks());

	it('hands the bytes to the browser as a download under the given name', async () => {
		const clicked: Array<{ href: string; download: string; blob: Blob | undefined }> = [];
		const blobs = new Map<string, Blob>();
		vi.spyOn(URL, 'createObjectURL').mockImplementation((blob) => {
			const url = `blob:test/${blobs.size}`;
			blobs.set(url, blob as Blob);
			return url;
		});
		vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (
			this: HTMLAnchorElement
		) {
			clicked.push({ href: this.href, download: this.download, blob: blobs.get(this.href) });
		});
		const path = await saveDownload(new TextEncoder().encode('# Brand'), 'brand.md');
		expect(path).toBeNull();
		expect(clicked).toHaveLength(1);
		const [download] = clicked;
		expect(download?.download).toBe('brand.md');
		expect(await textOf(download?.blob)).toBe('# Brand');
		expect(document.querySelector('a[download]')).toBeNull();
	});

	it('shows the saved notice without "Show"', async () => {
		vi.spyOn(URL, 'createObjectURL').mockReturnValue('blob:test/x');
		vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(() => {});
		await saveWithNotice(new Uint8Array([1]), 'a.bin', 'a.bin saved');
		expect(toast.success).toHaveBeenCalledWith('a.bin saved', {});
	});
});
