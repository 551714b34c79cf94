import { describe, expect, it } from 'vitest';
import { activation, company, memoryStorage } from './fixtures';
import {
	companyFromQuery,
	initialNav,
	openCompanyActivation,
	openThread,
	pickCompany,
	rememberedPosition,
	rememberPosition,
	POSITION_PREFIX,
	viewAsUrl
} from './navigation';

const acme = company({
	id: '42',
	modules: [
		activation({ id: 'q-1', module: 'quotes', status: 'disabled' }),
		activation({ id: 'ar-1', module: 'archivio', status: 'paused' }),
		activation({ id: 'sf-1', module: 'site_feedback', status: 'trial' })
	]
});
const empty = company({ id: '7' });
const allOff = company({
	id: '8',
	modules: [activation({ id: 'x', module: 'brand', status: 'disabled' })]
});

describe('remembered position', () => {
	const stored = (value: unknown) =>
		memoryStorage({
			[POSITION_PREFIX + '42']: typeof value === 'string' ? value : JSON.stringify(value)
		});
	const firstOn = { section: 'module:site_feedback', instance: 'sf-1' };
	it.each([
		[
			'a stored company section',
			{ section: 'contacts', instance: null },
			{ section: 'contacts', instance: null }
		],
		[
			'a stored activation that exists',
			{ section: 'module:archivio', instance: 'ar-1' },
			{ section: 'module:archivio', instance: 'ar-1' }
		],
		[
			'a removed activation falls back to the first one not off in catalogue order',
			{ section: 'module:x', instance: 'gone' },
			firstOn
		],
		['bad JSON', '{nope', firstOn],
		['a list instead of an object', ['contacts'], firstOn],
		['a number as instance', { section: 'contacts', instance: 5 }, firstOn],
		['an unknown section', { section: '<b>', instance: null }, firstOn]
	])('%s', (_name, value, expected) => {
		expect(rememberedPosition(acme, stored(value))).toEqual(expected);
	});

	it('with no activation on, or none at all, opens the details', () => {
		expect(rememberedPosition(allOff, memoryStorage())).toEqual({
			section: 'identity',
			instance: null
		});
		expect(rememberedPosition(empty, memoryStorage())).toEqual({
			section: 'identity',
			instance: null
		});
	});

	it('unusable storage reads as nothing stored and writes are skipped', () => {
		const broken = memoryStorage({}, true);
		expect(rememberedPosition(acme, broken)).toEqual(firstOn);
		expect(() => rememberPosition({ ...initialNav(), selected: '42' }, broken)).not.toThrow();
	});

	it('a placeholder company is never remembered', () => {
		const storage = memoryStorage();
		rememberPosition({ ...initialNav(), selected: 'tmp-1', section: 'contacts' }, storage);
		rememberPosition({ ...initialNav(), selected: '42', section: 'branding' }, storage);
		expect([...storage.map.keys()]).toEqual([POSITION_PREFIX + '42']);
	});
});

describe('navigation operations', () => {
	const companies = [acme, empty];

	it('picking a company takes its position and leaves Today, calendar and thread', () => {
		const start = { ...initialNav(), today: true, calendar: true, thread: 't-1' };
		expect(pickCompany(start, companies, '42', memoryStorage())).toEqual({
			selected: '42',
			section: 'module:site_feedback',
			openInstance: 'sf-1',
			today: false,
			calendar: false,
			thread: null
		});
	});

	it('ids compare as text', () => {
		const numeric = [{ ...acme, id: 42 as unknown as string }];
		expect(pickCompany(initialNav(), numeric, '42', memoryStorage()).openInstance).toBe('sf-1');
	});

	it('picking an unknown company closes any activation', () => {
		const open = { ...initialNav(), selected: '42', openInstance: 'sf-1' };
		expect(pickCompany(open, companies, 'nope', memoryStorage())).toMatchObject({
			selected: 'nope',
			openInstance: null
		});
	});

	it('a request thread opens the messages section', () => {
		expect(openThread(initialNav(), companies, '42', 'th-9', memoryStorage())).toMatchObject({
			selected: '42',
			section: 'messages',
			openInstance: null,
			thread: 'th-9'
		});
	});

	it('going to an activation opens its module section; an unknown one only picks the company', () => {
		expect(
			openCompanyActivation(initialNav(), companies, '42', 'ar-1', memoryStorage())
		).toMatchObject({
			selected: '42',
			section: 'module:archivio',
			openInstance: 'ar-1'
		});
		expect(
			openCompanyActivation(initialNav(), companies, '7', 'gone', memoryStorage())
		).toMatchObject({
			selected: '7',
			section: 'identity',
			openInstance: null
		});
	});

	it('the "company" query names a company only when one has that id', () => {
		expect(companyFromQuery('?company=42', companies)).toEqual({ present: true, company: acme });
		expect(companyFromQuery('?company=999', companies)).toEqual({ present: true, company: null });
		expect(companyFromQuery('', companies)).toEqual({ present: false, company: null });
		expect(companyFromQuery('?company=42', null)).toEqual({ present: true, company: null });
	});

	it('view as client encodes the ids', () => {
		expect(viewAsUrl('42', null)).toBe('/app?as=42');
		expect(viewAsUrl('4&2', 'a b/c')).toBe('/app?as=4%262&module=a+b%2Fc');
	});
});
