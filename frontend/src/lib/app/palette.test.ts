import { describe, expect, it, vi } from 'vitest';
import type { Component } from 'svelte';
import type { ModuleEntry } from '$lib/account/catalogue';
import {
	clientPaletteItems,
	isPaletteKey,
	paletteEntries,
	paletteGroups,
	paletteRows,
	type PaletteItem
} from './palette';

const key = (
	key: string,
	mods: Partial<Record<'metaKey' | 'ctrlKey' | 'shiftKey' | 'altKey', boolean>> = {}
) => ({
	key,
	metaKey: false,
	ctrlKey: false,
	shiftKey: false,
	altKey: false,
	...mods
});

describe('isPaletteKey', () => {
	it.each([
		[key('k', { ctrlKey: true }), true],
		[key('k', { metaKey: true }), true],
		[key('K', { ctrlKey: true }), true],
		[key('k'), false],
		[key('k', { ctrlKey: true, shiftKey: true }), false],
		[key('k', { metaKey: true, altKey: true }), false],
		[key('j', { ctrlKey: true }), false]
	])('%j → %s', (event, expected) => {
		expect(isPaletteKey(event)).toBe(expected);
	});
});

const item = (id: string, group: string, searchOnly = false): PaletteItem => ({
	id,
	group,
	label: id,
	...(searchOnly ? { searchOnly } : {}),
	run: () => {}
});

describe('paletteGroups', () => {
	const items = [
		item('home', 'Go to'),
		item('block:a', 'Sections', true),
		item('module:a', 'Modules'),
		item('messages', 'Go to'),
		item('block:b', 'Sections', true)
	];
	const shape = (query: string) =>
		paletteGroups(items, query).map((g) => [g.group, g.items.map((i) => i.id)]);

	it.each([
		[
			'',
			[
				['Go to', ['home', 'messages']],
				['Modules', ['module:a']]
			]
		],
		[
			'   ',
			[
				['Go to', ['home', 'messages']],
				['Modules', ['module:a']]
			]
		],
		[
			'a',
			[
				['Go to', ['home', 'messages']],
				['Sections', ['block:a', 'block:b']],
				['Modules', ['module:a']]
			]
		]
	])('query %j lists groups in the order of their first item', (query, expected) => {
		expect(shape(query)).toEqual(expected);
	});

	it('answers no groups for no items', () => {
		expect(paletteGroups([], 'x')).toEqual([]);
	});
});

describe('paletteRows', () => {
	const labelled = (
		id: string,
		group: string,
		label: string,
		extra: Partial<PaletteItem> = {}
	) => ({
		...item(id, group),
		label,
		...extra
	});
	const entries = paletteEntries([
		labelled('home', 'Go to', 'Home'),
		labelled('module:1', 'Modules', 'Website maintenance'),
		labelled('module:2', 'Modules', 'Web agent', { keywords: ['WhatsApp'] }),
		labelled('block:1', 'Sections', 'Website maintenance › Web reports', { searchOnly: true }),
		labelled('company:9', 'Companies', 'Rossi Srl')
	]);
	const shape = (query: string) =>
		paletteRows(entries, query).map((r) =>
			r.kind === 'group' ? `# ${r.group}` : `${r.index} ${r.item.id}`
		);

	it.each([
		[
			'a blank query: every group in order, no search-only items',
			' ',
			['# Go to', '0 home', '# Modules', '1 module:1', '2 module:2', '# Companies', '3 company:9']
		],
		[
			'a query: only matches, the best group first, items by score',
			'wa',
			['# Modules', '0 module:2', '1 module:1', '# Sections', '2 block:1']
		],
		['keywords count', 'whatsapp', ['# Modules', '0 module:2']],
		['nothing matching', 'zzz', []]
	])('%s', (_, query, expected) => {
		expect(shape(query)).toEqual(expected);
	});

	it('keeps two items of the same label in different groups, each under its group', () => {
		const rows = paletteRows(
			paletteEntries([labelled('a', 'One', 'Same'), labelled('b', 'Two', 'Same')]),
			'same'
		);
		expect(rows.map((r) => (r.kind === 'group' ? r.group : r.item.id))).toEqual([
			'One',
			'a',
			'Two',
			'b'
		]);
	});
});

const module = (instance: string, blocks: unknown[] = []): ModuleEntry => ({
	id: 'progetto',
	instance,
	label: '',
	description: '',
	icon: 'folder',
	iconUrl: null,
	group: '',
	status: 'active',
	endsAt: null,
	blocks
});

describe('clientPaletteItems', () => {
	const icon = {} as Component;
	const go = {
		home: vi.fn(),
		requests: vi.fn(),
		section: vi.fn(),
		module: vi.fn(),
		block: vi.fn()
	};
	const one = module('m-1', [{ key: 'files', title: 'Files' }, { broken: true }]);
	const two = module('m-2', [{ key: 'notes', title: 'Notes' }]);
	const build = (open: ModuleEntry | null) =>
		clientPaletteItems({
			modules: [one, two],
			open,
			sections: [{ value: 'files', label: 'Files' }],
			texts: {
				navigation: 'Go to',
				home: 'Home',
				requests: 'Requests',
				modules: 'Modules',
				sections: 'Sections'
			},
			displayName: (m) => `Project ${m.instance}`,
			catalogueName: () => 'Project',
			blockTitle: (b) => {
				const block = b as { key?: string; title?: string };
				return block.key && block.title ? { key: block.key, title: block.title } : null;
			},
			icons: { home: icon, requests: icon },
			go
		});

	it.each([
		[
			'on the home screen',
			null,
			['home', 'messages', 'module:m-1', 'module:m-2', 'block:m-1:files', 'block:m-2:notes']
		],
		[
			'inside a module: its sections, and other modules’ blocks only',
			one,
			['home', 'messages', 'section:files', 'module:m-1', 'module:m-2', 'block:m-2:notes']
		]
	])('%s', (_, open, ids) => {
		expect(build(open).map((i) => i.id)).toEqual(ids);
	});

	it('groups, labels and search rules of each kind', () => {
		const items = new Map(build(one).map((i) => [i.id, i]));
		expect(items.get('section:files')).toMatchObject({ group: 'Project m-1', label: 'Files' });
		expect(items.get('module:m-2')).toMatchObject({
			group: 'Modules',
			label: 'Project m-2',
			keywords: ['Project'],
			moduleMark: { module: 'progetto', icon: 'folder', iconUrl: null }
		});
		expect(items.get('module:m-2')?.searchOnly).toBeUndefined();
		expect(items.get('block:m-2:notes')).toMatchObject({
			group: 'Sections',
			label: 'Project m-2 › Notes',
			searchOnly: true
		});
	});

	it('each item runs its own navigation', () => {
		const items = new Map(build(one).map((i) => [i.id, i]));
		items.get('home')?.run();
		items.get('messages')?.run();
		items.get('section:files')?.run();
		items.get('module:m-2')?.run();
		items.get('block:m-2:notes')?.run();
		expect(go.home).toHaveBeenCalledOnce();
		expect(go.requests).toHaveBeenCalledOnce();
		expect(go.section).toHaveBeenCalledWith('files');
		expect(go.module).toHaveBeenCalledWith('m-2');
		expect(go.block).toHaveBeenCalledWith('m-2', 'notes');
	});
});
