import { describe, expect, it } from 'vitest';
import {
	behaviourFields,
	behaviourSettings,
	numberForm,
	numberPatch,
	numberValue,
	pickNumber,
	rebaseBehaviour
} from './settings-form';
import {
	costGroups,
	emptyTemplate,
	managerUrl,
	metaValue,
	result,
	statusTone,
	templateRequest,
	templateVariables,
	templates
} from './meta/meta';

const view = <S extends object>(settings: S, extra: object = {}) => ({
	number: { settings, ...extra }
});

describe('behaviour form across reloads', () => {
	const server1 = view({
		model: 'standard',
		maxTokens: 800,
		media: { images: true },
		tools: { prenota: true },
		testNumbers: ['+39 1', '+39 2']
	});
	const server2 = view({
		model: 'large',
		maxTokens: 1200,
		media: { images: false, pdf: true },
		tools: { prenota: true, slot_liberi: true },
		testNumbers: ['+39 1']
	});

	it('keeps the fields the user changed and takes the new server values elsewhere', () => {
		const seen = behaviourFields(server1);
		const form = { ...seen, maxTokens: '500', 'tools.prenota': false };
		const fresh = behaviourFields(server2);
		const next = rebaseBehaviour(form, seen, fresh);
		expect(next.maxTokens).toBe('500');
		expect(next['tools.prenota']).toBe(false);
		expect(next.model).toBe('large');
		expect(next['media.pdf']).toBe(true);
		expect(next['tools.slot_liberi']).toBe(true);
		expect(next.testNumbers).toBe('+39 1');
		// A second reload compares with the newer server values.
		const again = rebaseBehaviour(next, fresh, behaviourFields(server1));
		expect(again.model).toBe('standard');
		expect(again.maxTokens).toBe('500');
	});

	it('writes the form over a copy of the settings', () => {
		const base = view({
			model: 'standard',
			access: 'members',
			mcpTools: ['crm:x'],
			media: { images: true, audio: true },
			tools: { note_spese: true }
		});
		const form = {
			...behaviourFields(base),
			maxTokens: '12a',
			pauseHours: ' 6 ',
			manualPauseHours: '',
			'media.pdf': true,
			'tools.prenota': true,
			testNumbers: ' +39 333 \n\n  \n+39 444\r\n'
		};
		const settings = behaviourSettings(base, form);
		expect(settings).toMatchObject({
			model: 'standard',
			access: 'members',
			mcpTools: ['crm:x'],
			maxTokens: 0,
			pauseHours: 6,
			manualPauseHours: 0,
			media: { images: true, pdf: true, audio: true },
			tools: { note_spese: true, prenota: true, slot_liberi: false },
			testNumbers: ['+39 333', '+39 444']
		});
		expect(base.number.settings.media).toEqual({ images: true, audio: true });
	});

	it.each([
		['12', 12],
		['abc', 0],
		['', 0],
		['  ', 0],
		['1.5', 1.5],
		[7, 7]
	])('number field %j saves %d', (typed, want) => {
		expect(numberValue(typed)).toBe(want);
	});
});

describe('number card', () => {
	it.each([
		[{ onboarding: { status: 'syncing' }, phoneNumberId: '1' }, 'syncing'],
		[{ phoneNumberId: '1' }, 'live'],
		[{}, 'todo']
	])('status of %j', (number, want) => {
		expect(numberForm({ number }).status).toBe(want);
	});

	it('a picked number fills the card and saves the onboarding with the status', () => {
		const v = { number: { onboarding: { status: 'todo', steps: [1] }, displayName: 'Old' } };
		const picked = pickNumber(
			numberForm(v),
			{ id: '111', businessId: '222', wabaName: 'Rossi' },
			{ displayPhone: '+39 02', verifiedName: 'Rossi Srl', phoneNumberId: '333' }
		);
		expect(numberPatch(v, picked)).toEqual({
			displayPhone: '+39 02',
			displayName: 'Rossi Srl',
			phoneNumberId: '333',
			wabaId: '111',
			businessId: '222',
			onboarding: { status: 'live', steps: [1] }
		});
	});
});

describe('templates', () => {
	it.each([
		['Ciao {{2}} e {{1}}, ancora {{2}}', [1, 2]],
		['{{10}} {{9}}', [9, 10]],
		['nessuna {{x}} {1} {{ 1 }}', []],
		['{{3}}', [3]]
	])('variables of %j', (body, want) => {
		expect(templateVariables(body)).toEqual(want);
	});

	it('sends one example per variable, none for removed ones, buttons split at commas', () => {
		const form = {
			...emptyTemplate(),
			name: ' promemoria ',
			body: 'Ciao {{1}}',
			buttons: 'Sì, , No ,',
			examples: { 1: 'Anna', 2: 'lunedì' }
		};
		expect(templateRequest(form)).toEqual({
			name: 'promemoria',
			language: 'it',
			category: 'UTILITY',
			header: '',
			body: 'Ciao {{1}}',
			footer: '',
			buttons: ['Sì', 'No'],
			examples: ['Anna']
		});
	});

	it('reads the parts of a template', () => {
		const [t] = templates([
			{
				name: 'x',
				status: 'REJECTED',
				rejected_reason: 'NONE',
				components: [
					{ type: 'BODY', text: 'b' },
					{ type: 'HEADER', text: 'h' }
				]
			}
		]);
		expect(t).toMatchObject({ header: 'h', body: 'b', footer: '', rejectedReason: 'NONE' });
	});

	it.each([
		['APPROVED', 'ok'],
		['REJECTED', 'bad'],
		['DISABLED', 'bad'],
		['PENDING', 'warn'],
		['IN_APPEAL', 'warn'],
		['PAUSED', 'neutral'],
		[undefined, 'neutral']
	])('tone of %s', (status, tone) => {
		expect(statusTone(status)).toBe(tone);
	});
});

describe('values from Meta', () => {
	it.each([
		[undefined, '—'],
		[null, '—'],
		['', '—'],
		[{ can_send_message: 'AVAILABLE' }, '{"can_send_message":"AVAILABLE"}'],
		[true, 'true'],
		[12, '12']
	])('%j shows %s', (value, want) => {
		expect(metaValue(value)).toBe(want);
	});

	it.each([
		[
			{ ok: true, value: 1 },
			{ ok: true, value: 1 }
		],
		[
			{ ok: false, error: 'token scaduto' },
			{ ok: false, error: 'token scaduto' }
		],
		[
			{ ok: false, error: { message: 'm' } },
			{ ok: false, error: 'm' }
		],
		[undefined, { ok: false, error: 'null' }]
	])('result %j', (part, want) => {
		expect(result(part)).toEqual(want);
	});

	it('groups costs by category, else type, else a dash', () => {
		expect(
			costGroups([
				{ category: 'MARKETING', volume: 10, cost: 0.5 },
				{ type: 'REGULAR', volume: 1, cost: 0.1 },
				{ category: 'MARKETING', volume: 5, cost: '0.25' },
				{ volume: 'x', cost: null },
				'nonsense'
			])
		).toEqual({
			rows: [
				{ category: 'MARKETING', volume: 15, cost: 0.75 },
				{ category: 'REGULAR', volume: 1, cost: 0.1 },
				{ category: '—', volume: 0, cost: 0 }
			],
			total: 0.85
		});
		expect(costGroups(undefined)).toEqual({ rows: [], total: 0 });
	});

	it.each([
		[
			'https://business.example.test/wa/manage/home/',
			'123',
			'https://business.example.test/wa/manage/home/?waba_id=123'
		],
		[
			'https://business.example.test/m?x=1',
			'1&a=2',
			'https://business.example.test/m?x=1&waba_id=1%26a%3D2'
		],
		['http://plain.example.test/', '1', null],
		['not a url', '1', null]
	])('manager page of %s', (base, waba, want) => {
		expect(managerUrl(base, waba)).toBe(want);
	});
});
