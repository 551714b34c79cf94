import { describe, expect, it, vi } from 'vitest';
import type { FileLike } from './customer-api';
import { fileBaseName, itemAuthor, mergeBlockSettings, waitingOn } from './helpers';
import { createImagePreparation, webpName, type PrepareDeps } from './prepare-image';

const file = (name: string, type: string, size = 4): FileLike & { size: number } => ({
	name,
	type,
	size,
	lastModified: 1234,
	arrayBuffer: async () => new Uint8Array(size).buffer
});

function prep(over: Partial<PrepareDeps> = {}) {
	const deps: PrepareDeps = {
		inShell: () => true,
		imageSettings: vi.fn(async () => ({ enabled: true, maxSide: 2048, quality: 80 })),
		optimize: vi.fn(async () => new Uint8Array(2).buffer),
		failedText: (d) => `Couldn't prepare the image: ${d}`,
		...over
	};
	return { deps, ...createImagePreparation(deps) };
}

describe('prepareImage', () => {
	it('sends an image through the command with the company settings and answers a WebP file', async () => {
		const { deps, prepareImage } = prep();
		const out = await prepareImage('7', file('foto.JPG', ''));
		expect(deps.optimize).toHaveBeenCalledWith(expect.any(Uint8Array), 2048, 80);
		expect(out).toMatchObject({ name: 'foto.webp', type: 'image/webp', lastModified: 1234 });
	});

	it.each([
		['skip', () => prep(), file('a.png', 'image/png'), true],
		['outside the shell', () => prep({ inShell: () => false }), file('a.png', 'image/png'), false],
		['a PDF', () => prep(), file('a.pdf', 'application/pdf'), false],
		[
			'settings turned off',
			() => prep({ imageSettings: async () => ({ enabled: false, maxSide: 1, quality: 1 }) }),
			file('a.png', 'image/png'),
			false
		],
		['a .webp that came out the same size', () => prep(), file('a.webp', 'image/webp', 2), false]
	])('answers the same file: %s', async (_name, make, input, skip) => {
		const { prepareImage } = make();
		expect(await prepareImage('7', input, skip)).toBe(input);
	});

	it('a failing command names the file and the reason', async () => {
		const { prepareImage } = prep({
			optimize: async () => Promise.reject('formato non riconosciuto')
		});
		await expect(prepareImage('7', file('x.png', 'image/png'))).rejects.toThrow(
			"Couldn't prepare the image: x.png, formato non riconosciuto"
		);
	});

	it('asks for the settings once per company, again after a failure or when forgotten', async () => {
		let calls = 0;
		const { imageSettingsFor, forgetImageSettings } = prep({
			imageSettings: async () => {
				calls += 1;
				if (calls === 1) throw new Error('offline');
				return { enabled: true, maxSide: 1, quality: 1 };
			}
		});
		await expect(imageSettingsFor('7')).rejects.toThrow('offline');
		await imageSettingsFor('7');
		await imageSettingsFor('7');
		expect(calls).toBe(2);
		forgetImageSettings('7');
		await imageSettingsFor('7');
		expect(calls).toBe(3);
	});

	it.each([
		['photo.final.png', 'photo.final.webp'],
		['.png', 'immagine.webp'],
		['noext', 'noext.webp']
	])('webp name of %s', (name, want) => {
		expect(webpName(name)).toBe(want);
	});
});

describe('small helpers', () => {
	it.each([
		[{ source: 'client' }, 'admin', true],
		[{ source: 'client' }, 'client', false],
		[{ source: 'client', status: 'answered' }, 'admin', false],
		[{}, 'client', true],
		[{ status: 'answered' }, 'admin', true],
		[{ status: 'answered' }, 'client', false],
		[{ status: 'closed' }, 'admin', false]
	] as const)('waitingOn %j for %s', (item, role, want) => {
		expect(waitingOn(item, role)).toBe(want);
	});

	it('mergeBlockSettings falls back to the manifest default per member', () => {
		const manifest = {
			blocks: [
				{ key: 'files', default: { enabled: true, visibility: 'all', values: { a: 1 } } },
				{ key: 'notes' }
			]
		};
		const merged = mergeBlockSettings(manifest, { blocks: { files: { enabled: false } } });
		expect(merged).toEqual({
			blocks: {
				files: { enabled: false, visibility: 'all', values: { a: 1 }, questions: [] },
				notes: { enabled: undefined, visibility: undefined, values: {}, questions: [] }
			}
		});
	});

	it('itemAuthor and fileBaseName', () => {
		expect(itemAuthor({ name: 'Ada' })).toEqual({ name: 'Ada' });
		expect(itemAuthor({ name: '' })).toBeNull();
		expect(itemAuthor('Ada')).toBeNull();
		expect(fileBaseName('a/b/c.txt')).toBe('c.txt');
		expect(fileBaseName('c.txt')).toBe('c.txt');
	});
});
