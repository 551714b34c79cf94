import { describe, expect, it } from 'vitest';
import {
	deleteRule,
	fileKind,
	FileTree,
	MAX_UPLOAD,
	readEntry,
	sizeText,
	splitBySize,
	thumbnailType
} from './files';
import type { BlockItem } from './types';

const item = (
	id: string,
	data: Record<string, unknown>,
	createdAt = 0,
	author = 'c1'
): BlockItem => ({
	id,
	data,
	position: 0,
	authorRole: 'client',
	authorCustomerId: author,
	createdAt,
	updatedAt: createdAt
});
const folder = (id: string, name: string, parent: string | null = null) =>
	item(id, { kind: 'folder', name, parent });

describe('entries', () => {
	it('take defaults for missing or wrong members; versions sorted, unnumbered ones ignored', () => {
		expect(readEntry(item('1', {}))).toMatchObject({
			kind: 'file',
			name: 'file',
			folder: null,
			size: 0,
			type: '',
			teamOnly: false,
			versions: []
		});
		const file = readEntry(
			item('2', {
				name: 'a.pdf',
				size: '12',
				version: '3',
				teamOnly: 'yes',
				versions: [
					{ v: 1, name: 'a1.pdf' },
					{ v: 'x' },
					{ v: 2, by: { name: 'Marta' }, size: 5 },
					null
				]
			})
		);
		expect(file).toMatchObject({ size: 0, teamOnly: false });
		expect('version' in file).toBe(false);
		expect(file.kind === 'file' && file.versions.map((v) => [v.v, v.by])).toEqual([
			[2, 'Marta'],
			[1, null]
		]);
		expect(readEntry(item('3', { kind: 'folder' }))).toMatchObject({ name: '', parent: null });
	});

	it.each([
		['photo.bin', 'image/png', 'image'],
		['clip', 'video/mp4', 'video'],
		['x.MP3', 'audio/mpeg', 'audio'],
		['pack.7z', '', 'archive'],
		['table.NUMBERS', '', 'sheet'],
		['doc.pages', 'application/octet-stream', 'text'],
		['noext', '', 'other'],
		['setup.exe', '', 'other']
	])('kind of %s (%s) is %s', (name, type, kind) => {
		expect(fileKind(name, type)).toBe(kind);
	});

	it.each([
		[{ name: 'a.svg', type: '', size: 10 }, 'image/svg+xml'],
		[{ name: 'a.bin', type: 'image/heic', size: 10 }, 'image/heic'],
		[{ name: 'big.png', type: 'image/png', size: 8_388_608 }, 'image/png'],
		[{ name: 'big.png', type: 'image/png', size: 8_388_609 }, null],
		[{ name: 'unknown-size.jpg', type: '', size: 0 }, 'image/jpeg'],
		[{ name: 'a.pdf', type: 'application/pdf', size: 10 }, null]
	])('thumbnail of %o', (file, type) => {
		expect(thumbnailType(file)).toBe(type);
	});
});

describe('size text', () => {
	it.each([
		[0, '0 B', '0 B'],
		[1023, '1,023 B', '1023 B'],
		[1536, '1.5 KB', '1,5 KB'],
		[10 * 1024 + 600, '11 KB', '11 KB'],
		[52_428_800, '50 MB', '50 MB'],
		[5 * 1024 ** 4, '5,120 GB', '5120 GB']
	])('%i bytes', (bytes, en, it_) => {
		expect(sizeText(bytes, 'en')).toBe(en);
		expect(sizeText(bytes, 'it')).toBe(it_);
	});
});

it('the upload limit lets exactly 50 MB through and refuses one byte more', () => {
	const { ok, tooBig } = splitBySize([
		{ name: 'a', size: MAX_UPLOAD },
		{ name: 'b', size: MAX_UPLOAD + 1 }
	]);
	expect(ok.map((f) => f.name)).toEqual(['a']);
	expect(tooBig.map((f) => f.name)).toEqual(['b']);
});

describe('the folder tree', () => {
	const tree = new FileTree([
		folder('A', 'Zeta'),
		folder('B', 'alfa', 'A'),
		folder('C', 'Beta', 'B'),
		folder('D', 'Ärger'),
		item('f1', { name: 'old.txt', folder: 'A' }, 10),
		item('f2', { name: 'new.txt', folder: 'A' }, 20),
		item('f3', { name: 'top.txt' }, 5, 'other'),
		// A cycle and an unknown parent must not hang the chain.
		folder('X', 'x', 'Y'),
		folder('Y', 'y', 'X'),
		folder('Z', 'z', 'missing')
	]);

	it('lists sub-folders by collation and files newest first', () => {
		const { folders, files } = tree.listing('A', 'it');
		expect(folders.map((f) => f.name)).toEqual(['alfa']);
		expect(files.map((f) => f.name)).toEqual(['new.txt', 'old.txt']);
		expect(tree.listing(null, 'en').folders.map((f) => f.name)).toEqual(['Ärger', 'Zeta']);
	});

	it('follows chains to the top, stopping at cycles and unknown parents', () => {
		expect(tree.chain('C').map((f) => f.id)).toEqual(['A', 'B', 'C']);
		expect(tree.chain('X').map((f) => f.id)).toEqual(['Y', 'X']);
		expect(tree.chain('Z').map((f) => f.id)).toEqual(['Z']);
		expect(tree.chain('nope')).toEqual([]);
	});

	it('offers move targets: never the current place, never a folder into itself or inside it', () => {
		const a = tree.entries.find((e) => e.id === 'A')!;
		expect(tree.moveTargets(a, 'All files', 'en').map((t) => t.id)).toEqual(['D', 'Y', 'X', 'Z']);
		const f1 = tree.entries.find((e) => e.id === 'f1')!;
		const labels = tree.moveTargets(f1, 'All files', 'en').map((t) => t.label);
		expect(labels[0]).toBe('All files');
		expect(labels).toContain('Zeta / alfa / Beta');
		expect(labels).not.toContain('Zeta');
		expect(tree.isValidTarget(a, 'C')).toBe(false);
		expect(tree.isValidTarget(f1, 'C')).toBe(true);
		expect(tree.isValidTarget(f1, 'A')).toBe(false);
	});

	it("offers no folder that is still being created: its id is not the server's yet", () => {
		const withNew = new FileTree([
			folder('A', 'Alfa'),
			folder('tmp-1', 'Contracts'),
			item('f1', { name: 'one.txt' })
		]);
		const f1 = withNew.entries.find((e) => e.id === 'f1')!;
		expect(withNew.isValidTarget(f1, 'tmp-1')).toBe(false);
		expect(withNew.isValidTarget(f1, 'A')).toBe(true);
		expect(withNew.moveTargets(f1, 'All files', 'en').map((t) => t.id)).toEqual(['A']);
	});

	it.each([
		['staff deletes an empty folder', 'D', 'admin', null, false, 'allowed'],
		['a non-empty folder offers only the hint', 'A', 'admin', null, false, 'notEmpty'],
		['a writer deletes a file of their own', 'f1', 'client', 'c1', true, 'allowed'],
		['a writer may not delete what others wrote', 'f3', 'client', 'c1', true, 'no'],
		['a reader deletes nothing', 'f1', 'client', 'c1', false, 'no']
	] as const)('%s', (_name, id, role, me, canWrite, rule) => {
		const entry = tree.entries.find((e) => e.id === id)!;
		expect(deleteRule(tree, entry, { role, me, canWrite })).toBe(rule);
	});
});
