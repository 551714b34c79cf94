import { describe, expect, it } from 'vitest';
import { company, memoryStorage } from './fixtures';
import {
	closeTab,
	readTabs,
	tabForKey,
	tabTitle,
	TABS_KEY,
	visibleTabs,
	withSelected
} from './tabs';

const ids = (n: number) => Array.from({ length: n }, (_, i) => String(i + 1));
const companies = (n: number) => ids(n).map((id) => company({ id }));
const key = (
	k: string,
	mods: Partial<Record<'ctrlKey' | 'metaKey' | 'shiftKey' | 'altKey', boolean>> & {
		code?: string;
	} = {}
) => ({
	key: k,
	ctrlKey: false,
	metaKey: false,
	shiftKey: false,
	altKey: false,
	...mods
});

describe('stored tabs', () => {
	it.each([
		['a list of ids', '["1","2"]', ['1', '2']],
		['bad JSON', '[1,', []],
		['a list with a number', '["1",2]', []],
		['an object', '{"a":1}', []],
		['nothing stored', null, []]
	])('%s', (_n, stored, expected) => {
		expect(readTabs(memoryStorage(stored === null ? {} : { [TABS_KEY]: stored }))).toEqual(
			expected
		);
	});

	it('unreadable storage starts empty', () => {
		expect(readTabs(memoryStorage({}, true))).toEqual([]);
	});

	it('the selected company gets a tab once, a placeholder never', () => {
		expect(withSelected(['1'], '2')).toEqual(['1', '2']);
		expect(withSelected(['1', '2'], '2')).toEqual(['1', '2']);
		expect(withSelected(['1'], 'tmp-5')).toEqual(['1']);
		expect(withSelected(['1'], null)).toEqual(['1']);
	});

	it('a tab whose company is gone is hidden but kept', () => {
		const tabs = ['1', 'gone', '2'];
		expect(visibleTabs(tabs, companies(2)).map((c) => c.id)).toEqual(['1', '2']);
		expect(visibleTabs(tabs, [...companies(2), company({ id: 'gone' })]).map((c) => c.id)).toEqual([
			'1',
			'gone',
			'2'
		]);
	});
});

describe('tab titles', () => {
	it.each([
		[0, 10, 'Ctrl+1'],
		[7, 10, 'Ctrl+8'],
		[8, 10, null],
		[9, 10, 'Ctrl+9'],
		[8, 9, 'Ctrl+9']
	])('tab %i of %i', (index, count, shortcut) => {
		expect(tabTitle('Acme', index, count, false)).toBe(shortcut ? `Acme · ${shortcut}` : 'Acme');
	});

	it('macOS shows the command key', () => {
		expect(tabTitle('Acme', 0, 1, true)).toBe('Acme · ⌘1');
	});
});

describe('closing tabs', () => {
	const visible = companies(4);
	const tabs = ids(4);
	it.each([
		['the selected middle tab picks the one that moves into its place', '2', '2', '3'],
		['the selected last tab picks the new last tab', '4', '4', '3'],
		['a tab that is not selected keeps the selection', '2', '3', undefined]
	])('%s', (_n, closing, selected, pick) => {
		const result = closeTab(tabs, visible, closing, selected);
		expect(result.tabs).toEqual(tabs.filter((t) => t !== closing));
		expect(result.pick).toBe(pick);
	});

	it('closing the only selected tab picks nothing', () => {
		expect(closeTab(['1'], companies(1), '1', '1')).toEqual({ tabs: [], pick: null });
	});
});

describe('tab keys', () => {
	const ten = companies(10);
	it.each([
		['Ctrl+Tab goes to the next tab', key('Tab', { ctrlKey: true }), '2', '3'],
		['Ctrl+Tab wraps around', key('Tab', { ctrlKey: true }), '10', '1'],
		[
			'Ctrl+Shift+Tab goes back and wraps',
			key('Tab', { ctrlKey: true, shiftKey: true }),
			'1',
			'10'
		],
		[
			'Ctrl+Shift+Tab as WebKitGTK names it goes back',
			key('Unidentified', { code: 'Tab', ctrlKey: true, shiftKey: true }),
			'3',
			'2'
		],
		[
			'another unnamed key is not Tab',
			key('Unidentified', { code: 'KeyQ', ctrlKey: true, shiftKey: true }),
			'3',
			undefined
		],
		['Ctrl+Tab with no company picks the first tab', key('Tab', { ctrlKey: true }), null, '1'],
		['Ctrl+3 picks the third tab', key('3', { ctrlKey: true }), null, '3'],
		['Meta+9 picks the last tab, the tenth', key('9', { metaKey: true }), null, '10'],
		['Ctrl+Shift+3 is not a tab key', key('3', { ctrlKey: true, shiftKey: true }), null, undefined],
		['Alt+Ctrl+3 is not a tab key', key('3', { ctrlKey: true, altKey: true }), null, undefined],
		['a plain digit is not a tab key', key('3'), null, undefined]
	])('%s', (_n, event, selected, expected) => {
		expect(tabForKey(event, ten, selected)).toBe(expected);
	});

	it('a digit without a tab does nothing, and no tabs means no keys', () => {
		expect(tabForKey(key('5', { ctrlKey: true }), companies(2), null)).toBeNull();
		expect(tabForKey(key('Tab', { ctrlKey: true }), [], null)).toBeUndefined();
	});
});
