import { describe, expect, it } from 'vitest';
import { contentToForm, formToContent, isEmptyValue, snapshotOf } from './forms/knowledge';
import {
	dataAsText,
	isValid,
	noticeValid,
	normalise,
	REQUEST_FORMS,
	sendKinds
} from './forms/model';
import { netPrice, PRICE_FIELDS, priceFieldParts } from './catalog/catalog-api';

describe('validity and normalised data', () => {
	const services = REQUEST_FORMS.services;
	it.each([
		['a services row with only the price check', services, { items: [{ sayPrice: true }] }, false],
		['a services row with a name', services, { items: [{ name: 'Taglio' }] }, true],
		['no services rows', services, { items: [] }, false],
		['a name of spaces', services, { items: [{ name: '   ' }] }, false],
		[
			'activation with three checks',
			REQUEST_FORMS.activation,
			activation({ paymentMethod: false }),
			false
		],
		['activation with all four checks', REQUEST_FORMS.activation, activation({}), true],
		['policies all empty (nothing required)', REQUEST_FORMS.policies, {}, true],
		['hours without the regular hours', REQUEST_FORMS.hours, { closures: 'agosto' }, false],
		['a required field that is not text', REQUEST_FORMS.document, { title: 3, content: 'x' }, false]
	])('%s', (_, fields, values, valid) => {
		expect(isValid(fields, values)).toBe(valid);
	});

	it('drops empty rows, trims texts and splits lines', () => {
		expect(
			normalise(services, {
				items: [
					{ name: ' Taglio ', price: '', sayPrice: true },
					{ name: '', sayPrice: false }
				]
			})
		).toEqual({ items: [{ name: 'Taglio', sayPrice: true }] });
		expect(normalise(REQUEST_FORMS.dont_say, { topics: 'a\n\n b \n' })).toEqual({
			topics: ['a', 'b']
		});
		expect(normalise(REQUEST_FORMS.calendar, { types: ' visita ' })).toEqual({
			hasAccount: false,
			types: 'visita'
		});
	});

	it.each([
		[
			'from the 10th to the 9th',
			{ text: 'Chiuso', startsOn: '2026-08-10', endsOn: '2026-08-09' },
			false
		],
		['on one day', { text: 'Chiuso', startsOn: '2026-08-10', endsOn: '2026-08-10' }, true],
		['without an end', { text: 'Chiuso', startsOn: '2026-08-10', endsOn: '' }, false],
		['with a blank text', { text: '  ', startsOn: '2026-08-10', endsOn: '2026-08-11' }, false]
	])('a notice %s', (_, notice, valid) => {
		expect(noticeValid(notice)).toBe(valid);
	});

	it('offers activation first only while not connected, notice last', () => {
		expect(sendKinds(false).slice(0, 2)).toEqual(['activation', 'services']);
		expect(sendKinds(true)[0]).toBe('services');
		expect(sendKinds(true).at(-1)).toBe('notice');
		expect(sendKinds(true)).toHaveLength(12);
	});
});

function activation(over: Record<string, unknown>) {
	return {
		company: 'Rossi',
		vat: 'IT1',
		contact: 'Anna',
		email: 'a@b.it',
		phone: '+39 1',
		appUpdated: true,
		agentOff: true,
		greetingOff: true,
		paymentMethod: true,
		...over
	};
}

describe('data as text', () => {
	const words = {
		label: (k: string) => ({ items: 'Voci', name: 'Nome' })[k] ?? k,
		yes: 'Sì',
		no: 'No'
	};
	it.each([
		[
			'two services',
			{ items: [{ name: 'Taglio', sayPrice: true }, { name: 'Piega' }] },
			'Voci:\n  1.\n    Nome: Taglio\n    sayPrice: Sì\n  2.\n    Nome: Piega'
		],
		['a list of texts', { topics: ['a', 'b'] }, 'topics: a, b'],
		['a nested record', { x: { y: false } }, 'x:\n  y: No'],
		['a bare text', '<b>hi</b>', '<b>hi</b>'],
		['a bare list', [1, 2], 'Voci: 1, 2'],
		['null', null, ''],
		['a number', 4, '4']
	])('%s', (_, data, expected) => {
		expect(dataAsText(data, words)).toBe(expected);
	});
});

describe('knowledge content and form', () => {
	it('round-trips content, completing missing fields', () => {
		const form = contentToForm({
			services: [{ name: 'Taglio', sayPrice: true }],
			dontSay: ['politica', 'prezzi altrui'],
			tone: { languages: 'it' },
			handoff: { topics: ['reclami'] }
		});
		expect(form.dontSay).toEqual({ items: 'politica\nprezzi altrui' });
		expect(form.handoff.topics).toBe('reclami');
		const content = formToContent(form);
		expect(content.services).toEqual([
			{ name: 'Taglio', description: '', duration: '', price: '', sayPrice: true }
		]);
		expect(content.dontSay).toEqual(['politica', 'prezzi altrui']);
		expect(content.tone).toEqual({ address: 'tu', style: 'informale', languages: 'it' });
		expect(content.business).toEqual({ name: '', about: '', site: '', contacts: '' });
	});

	it('drops a services row left empty', () => {
		const form = contentToForm({});
		form.services.items = [{ name: '', description: ' ' }];
		expect(formToContent(form).services).toEqual([]);
	});

	it.each([
		['services as a record', { services: { name: 'x' } }],
		['faq as a text', { faq: 'x' }],
		['tone as a list', { tone: ['lei'] }],
		['content as a text', 'nonsense']
	])('loads %s empty and saves the right shape', (_, content) => {
		const saved = formToContent(contentToForm(content));
		expect(Array.isArray(saved.services)).toBe(true);
		expect(Array.isArray(saved.faq)).toBe(true);
		expect(saved.tone).toEqual({ address: 'tu', style: 'informale', languages: '' });
	});

	it('sees no change in a draft with missing fields or another member order', () => {
		const draft = { tone: { languages: 'it', address: 'lei' }, services: [{ name: 'A' }] };
		const form = contentToForm(draft);
		expect(snapshotOf(contentToForm(draft), 'r')).toBe(snapshotOf(form, 'r'));
		form.tone.style = 'formale';
		expect(snapshotOf(form, 'r')).not.toBe(snapshotOf(contentToForm(draft), 'r'));
	});

	it('tells empty sections', () => {
		expect(isEmptyValue({ a: ' ', b: [{ c: '' }], d: false })).toBe(true);
		expect(isEmptyValue({ b: [{ c: 'x' }] })).toBe(false);
	});
});

describe('prices', () => {
	it.each([
		['only gross2 of 122 at 22 %', { gross2: 122 }, 'net2', 22, 100],
		['net present', { net1: 10, gross1: 50 }, 'gross1', 22, 10],
		['net null falls back to gross', { net3: null, gross3: 110 }, 'net3', 10, 100],
		['neither price', { gross1: 5 }, 'net2', 22, null],
		['rounded to four decimals', { gross1: 10 }, 'gross1', 22, 8.1967]
	])('%s', (_, prices, field, vat, expected) => {
		expect(netPrice({ prices }, field, vat)).toBe(expected);
	});

	it('lists the 18 fields gross before net per list', () => {
		expect(PRICE_FIELDS).toHaveLength(18);
		expect(PRICE_FIELDS.slice(0, 3)).toEqual(['gross1', 'net1', 'gross2']);
		expect(priceFieldParts('net9')).toEqual({ list: 9, gross: false });
		expect(priceFieldParts('gross0')).toBeNull();
	});
});
