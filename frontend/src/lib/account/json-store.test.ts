import { afterEach, describe, expect, it, vi } from 'vitest';
import { JsonStore, StoreRegistry, storePath } from './json-store';
import { MemoryFiles } from '$lib/shell/testing';

const PATH = 'stores/account.json';

function setup(files = new MemoryFiles(), now = () => 1_700_000_000_000) {
	const registry = new StoreRegistry(files, now);
	return { files, registry, store: new JsonStore('account.json', registry) };
}

afterEach(() => vi.restoreAllMocks());

describe('opening a store file', () => {
	it('creates a missing file with an empty object and its folder', async () => {
		const { files, store } = setup();
		expect(await store.get('token')).toBeUndefined();
		expect(files.folders.has('stores')).toBe(true);
		expect(files.files.get(PATH)).toBe('{}');
	});

	it.each([
		['a list', '[]'],
		['a number', '42'],
		['null', 'null']
	])(
		'uses %s as an empty object and rewrites it as an object on the next write',
		async (_n, text) => {
			const files = new MemoryFiles();
			files.files.set(PATH, text);
			const { store } = setup(files);
			expect(await store.get('company')).toBeUndefined();
			expect(files.files.get(PATH)).toBe(text);
			await store.set('company', 'gid://shopify/Company/1');
			expect(JSON.parse(files.files.get(PATH)!)).toEqual({ company: 'gid://shopify/Company/1' });
		}
	);

	it('sets broken JSON aside with a time stamp and starts afresh', async () => {
		const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
		const files = new MemoryFiles();
		files.files.set(PATH, '{"token": ');
		const { store } = setup(files, () => 1234);
		expect(await store.get('token')).toBeUndefined();
		expect(files.files.get(`${PATH}.corrupt-1234`)).toBe('{"token": ');
		expect(files.files.get(PATH)).toBe('{}');
		expect(warn).toHaveBeenCalledWith(`Unreadable JSON in ${PATH}, moved to ${PATH}.corrupt-1234`);
	});

	it('fails when an existing file cannot be read, and tries again on the next use', async () => {
		const files = new MemoryFiles();
		files.files.set(PATH, '{"company":"c1"}');
		files.failRead = true;
		const { store } = setup(files);
		await expect(store.get('company')).rejects.toThrow('read refused');
		files.failRead = false;
		expect(await store.get('company')).toBe('c1');
	});

	it('reads the file once per page and shares it between stores of the same name', async () => {
		const files = new MemoryFiles();
		files.files.set(PATH, '{"a":1}');
		const read = vi.spyOn(files, 'readText');
		const { registry, store } = setup(files);
		const other = new JsonStore('account.json', registry);
		await store.set('b', 2);
		expect(await other.get('b')).toBe(2);
		expect(read).toHaveBeenCalledTimes(1);
	});

	it('splits the name at both slashes and drops empty parts', () => {
		expect(storePath('/a\\b//c.json', '/')).toBe('stores/a/b/c.json');
		expect(storePath('x.json', '\\')).toBe('stores\\x.json');
	});
});

describe('values', () => {
	it('hands out copies and stores copies', async () => {
		const { store } = setup();
		const value = { nested: { n: 1 } };
		await store.set('v', value);
		value.nested.n = 2;
		const read = await store.get<typeof value>('v');
		read!.nested.n = 3;
		expect(await store.get('v')).toEqual({ nested: { n: 1 } });
	});

	it('removes a key set to a value with no JSON form, and with del', async () => {
		const { files, store } = setup();
		await store.set('a', 1);
		await store.set('b', 2);
		await store.set('a', undefined);
		await store.del('b');
		expect(JSON.parse(files.files.get(PATH)!)).toEqual({});
	});

	it('writes two-space JSON and clear empties the file', async () => {
		const { files, store } = setup();
		await store.set('company', 'c1');
		expect(files.files.get(PATH)).toBe('{\n  "company": "c1"\n}');
		await store.clear();
		expect(files.files.get(PATH)).toBe('{}');
	});
});

describe('writes', () => {
	it('go through a temporary file renamed over the store file', async () => {
		const { files, store } = setup();
		await store.get('x');
		const order: string[] = [];
		vi.spyOn(files, 'writeText').mockImplementation(async (p, t) => {
			order.push(`write ${p}`);
			files.files.set(p, t);
		});
		vi.spyOn(files, 'rename').mockImplementation(async (a, b) => {
			order.push(`rename ${a} -> ${b}`);
			files.files.set(b, files.files.get(a)!);
			files.files.delete(a);
		});
		await store.set('k', 'v');
		expect(order).toEqual([`write ${PATH}.tmp`, `rename ${PATH}.tmp -> ${PATH}`]);
	});

	it('a failed rename removes the temporary file and fails the caller; the next write goes on', async () => {
		const { files, store } = setup();
		await store.get('x');
		files.failRename = true;
		await expect(store.set('k', 'v')).rejects.toThrow('rename refused');
		expect(files.files.has(`${PATH}.tmp`)).toBe(false);
		files.failRename = false;
		await store.set('k2', 'v2');
		expect(JSON.parse(files.files.get(PATH)!)).toEqual({ k: 'v', k2: 'v2' });
	});

	it('run one after another, each writing the object as it is at its turn', async () => {
		const { files, store } = setup();
		await store.get('x');
		const written: string[] = [];
		let release!: () => void;
		const gate = new Promise<void>((r) => (release = r));
		let first = true;
		vi.spyOn(files, 'writeText').mockImplementation(async (p, t) => {
			if (first) {
				first = false;
				await gate;
			}
			written.push(t);
			files.files.set(p, t);
		});
		const one = store.set('a', 1);
		const two = store.set('b', 2);
		release();
		await Promise.all([one, two]);
		expect(written.map((t) => JSON.parse(t))).toEqual([
			{ a: 1, b: 2 },
			{ a: 1, b: 2 }
		]);
	});

	it('reload sees what another page wrote to the file', async () => {
		const { files, store } = setup();
		await store.set('company', 'c1');
		files.files.set(PATH, '{"company":"c2"}');
		expect(await store.get('company')).toBe('c1');
		await store.reload();
		expect(await store.get('company')).toBe('c2');
	});
});
