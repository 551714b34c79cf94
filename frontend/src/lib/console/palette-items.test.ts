import { describe, expect, it } from 'vitest';
import { en } from '$lib/texts/en';
import { activation, company } from './fixtures';
import { consolePaletteItems, type PaletteInput } from './palette-items';
import { toManifests } from './records';

const noop = () => {};
const go: PaletteInput['go'] = {
	tab: noop,
	section: noop,
	activation: noop,
	company: noop,
	refresh: noop,
	writeAbout: noop,
	viewAs: noop,
	today: noop,
	calendar: noop,
	newCompany: noop
};
const a1 = activation({ id: 'a1', module: 'brand', label: 'Brand A' });
const off = activation({ id: 'off', module: 'quotes', status: 'disabled' });
const b1 = activation({ id: 'b1', module: 'brand' });
const acme = company({ id: '1', name: 'Acme', modules: [a1, off] });
const beta = company({ id: '2', name: 'Beta', modules: [b1] });
const manifests = toManifests({
	brand: {
		blocks: [
			{
				key: 'pal',
				type: 'palette',
				title: { it: 'Palette', en: 'Palette' },
				default: { enabled: true }
			},
			{ key: 'typo', type: 'typography', default: { enabled: false } }
		]
	}
});

const ids = (over: Partial<PaletteInput>) =>
	consolePaletteItems({
		companies: [acme, beta],
		company: null,
		activation: null,
		manifests,
		sections: [],
		t: en,
		refreshKey: 'Ctrl+R',
		go,
		...over
	}).map((i) => i.id);

describe('console palette items', () => {
	it('with no company: every live activation, their blocks, the companies and the general actions', () => {
		expect(ids({})).toEqual([
			'module:1:a1',
			'module:2:b1',
			'block:1:a1:pal',
			'block:2:b1:pal',
			'company:1',
			'company:2',
			'action:refresh',
			'action:today',
			'action:calendar',
			'action:all',
			'action:new'
		]);
	});

	it('with a company and an open activation: its tabs and sections, no block of the open one, company actions', () => {
		const list = ids({
			company: acme,
			activation: a1,
			sections: [{ value: 'pal', label: 'Palette' }]
		});
		expect(list).toEqual([
			'tab:pal',
			'section:messages',
			'section:contacts',
			'section:branding',
			'section:notifications',
			'section:identity',
			'module:1:a1',
			'company:2',
			'action:refresh',
			'action:write-about',
			'action:messages',
			'action:contact',
			'action:view-as',
			'action:today',
			'action:calendar',
			'action:all',
			'action:new'
		]);
	});

	it('groups, marks and hints follow the selection', () => {
		const none = consolePaletteItems({
			companies: [acme, beta],
			company: null,
			activation: null,
			manifests,
			sections: [],
			t: en,
			refreshKey: '⌘R',
			go
		});
		expect(none.find((i) => i.id === 'module:1:a1')).toMatchObject({
			group: 'Modules',
			mark: { name: 'Acme' }
		});
		expect(none.find((i) => i.id === 'company:2')?.group).toBe('Companies');
		expect(none.find((i) => i.id === 'action:refresh')?.hint).toBe('⌘R');
		expect(none.find((i) => i.id === 'block:1:a1:pal')).toMatchObject({
			label: 'Brand A › Palette',
			searchOnly: true
		});
		const inAcme = consolePaletteItems({
			companies: [acme, beta],
			company: acme,
			activation: null,
			manifests,
			sections: [],
			t: en,
			refreshKey: 'Ctrl+R',
			go
		});
		expect(inAcme.find((i) => i.id === 'module:1:a1')?.mark).toBeUndefined();
		expect(inAcme.find((i) => i.id === 'company:2')?.group).toBe('Other companies');
		expect(inAcme.find((i) => i.id === 'section:contacts')?.group).toBe('Acme');
	});
});
