import { describe, expect, it } from 'vitest';
import {
	groupModules,
	groupOf,
	iconOf,
	MODULE_ICONS,
	MODULE_IDS,
	modulesHeader,
	toModuleEntry
} from './catalogue';
import { MODULE_ICON_COMPONENTS } from './module-icons';

describe('module catalogue', () => {
	it('sends the known ids in catalogue order without spaces', () => {
		expect(modulesHeader()).toEqual({
			'X-Quilo-Modules':
				'site_builder,site_feedback,whatsapp,telegram,quotes,mcp,archivio,progetto,manutenzione,conformita,analisi,automazioni,onboarding,bandi,contenuti,fatture,brand'
		});
	});

	it.each([
		['paused module', { id: 'quotes', status: 'paused' }, null],
		['unknown id', { id: 'nope', status: 'active' }, null],
		[
			'defaults filled in, unknown group dropped',
			{ id: 'archivio', instance: 'a1', status: 'trial', group: 'weird', endsAt: '2026-12-31' },
			{
				id: 'archivio',
				instance: 'a1',
				label: '',
				description: '',
				icon: '',
				iconUrl: null,
				group: '',
				status: 'trial',
				endsAt: '2026-12-31',
				blocks: []
			}
		]
	])('%s', (_name, raw, want) => {
		expect(toModuleEntry(raw)).toEqual(want);
	});

	it('groups in display order, by own group, else the default group', () => {
		const entries = [
			{ id: 'mcp', group: '' },
			{ id: 'brand', group: '' },
			{ id: 'quotes', group: 'sites' }
		] as const;
		expect(groupOf(entries[2])).toBe('sites');
		expect(groupModules([...entries]).map((g) => [g.group, g.entries.map((e) => e.id)])).toEqual([
			['sites', ['brand', 'quotes']],
			['integrations', ['mcp']]
		]);
	});

	it('uses a named icon only from the allowed list, and every icon has a component', () => {
		expect(iconOf({ id: 'quotes', icon: 'rocket' })).toBe('rocket');
		expect(iconOf({ id: 'quotes', icon: 'skull' })).toBe('file-text');
		for (const name of MODULE_ICONS) expect(MODULE_ICON_COMPONENTS[name], name).toBeDefined();
		for (const id of MODULE_IDS) expect(MODULE_ICON_COMPONENTS[iconOf({ id })], id).toBeDefined();
	});
});
