import { describe, expect, it } from 'vitest';
import {
	answerMessage,
	mcpDisabled,
	mcpServers,
	mcpToggled,
	settingsWithMcp,
	settingsWithTool,
	testBody,
	toolRows,
	type TestMessage
} from './tools';
import type { AgentView } from './types';

const wa = (on: Record<string, boolean>, calendar: boolean, count: number, extra = {}) => ({
	number: { channel: 'whatsapp', tools: { calendar, on }, ...extra },
	catalog: { count }
});
const tg = (on: Record<string, boolean>) => ({
	number: { channel: 'telegram', tools: { calendar: false, on } },
	catalog: { count: 3 }
});
const rows = (view: AgentView, staff: boolean) =>
	toolRows(view, staff)
		.map((r) => `${r.key}:${r.badge}`)
		.join(' ');

describe('tools listed and badged', () => {
	it.each([
		[
			'customer with every switch off sees only the catalogue tool, missing its catalogue',
			wa({}, true, 0),
			false,
			'cerca_prodotti:needsCatalog'
		],
		[
			'customer sees the tools that are on; a calendar tool without calendar',
			wa({ prenota: true, passa_a_persona: true }, false, 5),
			false,
			'passa_a_persona:active cerca_prodotti:active prenota:needsCalendar'
		],
		[
			'staff see every WhatsApp tool, off ones grey',
			wa({ slot_liberi: true }, true, 2),
			true,
			'passa_a_persona:off cerca_prodotti:active slot_liberi:active prenota:off le_mie_prenotazioni:off annulla_prenotazione:off sposta_prenotazione:off'
		],
		[
			'Telegram adds the internal tools',
			tg({ note_spese: true, documenti: true }),
			true,
			'passa_a_persona:off cerca_prodotti:active slot_liberi:off prenota:off le_mie_prenotazioni:off annulla_prenotazione:off sposta_prenotazione:off segnalazioni:off rapportini:off approvazioni:off note_spese:active promemoria:off documenti:active'
		],
		[
			'a switch that is not exactly true counts as off',
			wa({ passa_a_persona: 'yes' as unknown as boolean }, true, 1),
			false,
			'cerca_prodotti:active'
		],
		['a view without a number', {}, false, 'cerca_prodotti:needsCatalog']
	])('%s', (_name, view, staff, want) => {
		expect(rows(view, staff)).toBe(want);
	});

	it('switching sends the current settings with every switch plus the new one', () => {
		const view = wa({ prenota: true }, true, 1, {
			settings: { model: 'm', tools: { stale: true }, mcpTools: ['a:b'] }
		});
		const settings = settingsWithTool(view, 'slot_liberi', true);
		expect(settings).toEqual({
			model: 'm',
			tools: { prenota: true, slot_liberi: true },
			mcpTools: ['a:b']
		});
		expect((view.number as unknown as { settings: { tools: object } }).settings.tools).toEqual({
			stale: true
		});
	});
});

describe('MCP tools', () => {
	const answer = {
		servers: [
			{
				instance: 'crm',
				label: 'CRM',
				url: 'https://crm.example.test/mcp',
				tools: [
					{ name: 'both', title: 'Both', channels: ['whatsapp', 'telegram'], readOnly: true },
					{ name: 'waOnly', title: 'WA', channels: ['whatsapp'] },
					{ name: 'none', title: 'None', channels: [] },
					{ name: 'undeclared', description: 'no channels member' }
				]
			},
			{ instance: 'empty', label: '', tools: [] }
		]
	};

	it.each([
		['whatsapp', 'crm:both crm:waOnly'],
		['telegram', 'crm:both']
	] as const)('safe on %s', (channel, safe) => {
		const servers = mcpServers(answer, channel);
		const ids = servers[0]!.tools.filter((t) => t.safe).map((t) => t.id);
		expect(ids.join(' ')).toBe(safe);
		expect(servers[1]!.label).toBe('empty');
		expect(servers[0]!.tools[3]!.title).toBe('undeclared');
	});

	it.each([
		['a safe tool is free', 'crm:both', [], false, false],
		['busy disables all', 'crm:both', [], true, true],
		['an unsafe tool cannot be ticked', 'crm:waOnly', [], false, true],
		['an unsafe tool already chosen can be unticked', 'crm:waOnly', ['crm:waOnly'], false, false],
		['a tool without channels counts as unsafe', 'crm:undeclared', [], false, true]
	])('%s', (_name, id, chosen, busy, disabled) => {
		const tool = mcpServers(answer, 'telegram')[0]!.tools.find((t) => t.id === id)!;
		expect(mcpDisabled(tool, chosen, busy)).toBe(disabled);
	});

	it.each([
		[['a:1'], 'b:2', true, ['a:1', 'b:2']],
		[['a:1', 'b:2'], 'a:1', false, ['b:2']],
		[['a:1'], 'a:1', true, ['a:1']],
		[[], 'a:1', false, []]
	])('%j toggling %s to %s', (chosen, id, on, want) => {
		expect(mcpToggled(chosen, id, on)).toEqual(want);
	});

	it('sends the settings with the new list', () => {
		const view = { number: { settings: { model: 'x', mcpTools: ['a:1'] } } };
		expect(settingsWithMcp(view, ['a:1', 'b:2'])).toEqual({ model: 'x', mcpTools: ['a:1', 'b:2'] });
	});
});

describe('test chat', () => {
	const history: TestMessage[] = [
		{ role: 'user', content: 'Ciao' },
		{ role: 'assistant', content: 'Buongiorno', tools: [{ name: 'x', input: {} }] },
		{ role: 'user', content: 'Prezzo?' },
		{ role: 'assistant', content: 'timeout', error: true },
		{ role: 'user', content: 'Ripeto' }
	];

	it.each([
		[false, undefined],
		[true, true]
	])('errors are left out; draft %s', (draft, flag) => {
		const body = testBody(history, draft);
		expect(body.messages).toEqual([
			{ role: 'user', content: 'Ciao' },
			{ role: 'assistant', content: 'Buongiorno' },
			{ role: 'user', content: 'Prezzo?' },
			{ role: 'user', content: 'Ripeto' }
		]);
		expect((body as { draft?: boolean }).draft).toBe(flag);
		expect('draft' in body).toBe(draft);
	});

	it.each([
		[
			'a reply with tools from the draft',
			{ reply: 'Sì', tools: [{ name: 'cerca_prodotti', input: { q: 'divano' } }], kb: 'draft' },
			true,
			{
				role: 'assistant',
				content: 'Sì',
				tools: [{ name: 'cerca_prodotti', input: { q: 'divano' } }]
			}
		],
		[
			'the draft asked, the published version answered',
			{ reply: 'Sì', kb: 'published' },
			true,
			{ role: 'assistant', content: 'Sì', notDraft: true }
		],
		[
			'not testing the draft: no mark',
			{ reply: 'Sì' },
			false,
			{ role: 'assistant', content: 'Sì' }
		],
		[
			'an error answer',
			{ error: { message: 'modello giù' } },
			false,
			{ role: 'assistant', content: 'modello giù', error: true }
		],
		['an empty answer', null, false, { role: 'assistant', content: 'FAILED', error: true }]
	])('%s', (_name, answer, draft, want) => {
		expect(answerMessage(answer, draft, 'FAILED')).toEqual(want);
	});
});
