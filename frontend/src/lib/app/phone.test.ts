import { describe, expect, it } from 'vitest';
import { checkPhone, countryList, flagUrl, searchCountries, splitPhone } from './phone';

describe('phone field', () => {
	it.each([
		[
			'an Italian mobile with 00 while Switzerland is chosen',
			'CH',
			'0039 333 123 4567',
			{ valid: true, value: '+393331234567', country: 'IT' }
		],
		[
			'an Italian mobile typed nationally',
			'IT',
			'333 123 4567',
			{ valid: true, value: '+393331234567' }
		],
		[
			'a Swiss number for Switzerland',
			'CH',
			'044 668 18 00',
			{ valid: true, value: '+41446681800' }
		],
		['empty is valid and empty', 'IT', '   ', { valid: true, value: '' }],
		['too short', 'IT', '333', { valid: false }],
		['letters', 'IT', 'abc', { valid: false }],
		[
			'a number of no country keeps the chosen one',
			'DE',
			'+800 1234 5678',
			{ valid: true, value: '+80012345678' }
		]
	])('%s', (_, country, typed, expected) => {
		const result = checkPhone(country as never, typed);
		expect(result).toMatchObject(expected);
		if (expected.valid && !('country' in expected)) expect('country' in result).toBe(false);
	});

	it.each([
		['+393331234567', 'IT', '333 123 4567'],
		['+41446681800', 'CH', '044 668 18 00'],
		['', 'IT', ''],
		['+12', 'IT', '12']
	])('splits %j into %s and %j', (value, country, number) => {
		expect(splitPhone(value)).toEqual({ country, number });
	});

	it('lists the usual countries first, then the others by name in the language', () => {
		const list = countryList('it');
		expect(list.slice(0, 9).map((c) => c.code)).toEqual([
			'IT',
			'SM',
			'VA',
			'CH',
			'DE',
			'FR',
			'ES',
			'GB',
			'US'
		]);
		expect(list[0]).toEqual({ code: 'IT', name: 'Italia', dial: '+39' });
		const rest = list.slice(9).map((c) => c.name);
		expect(rest).toEqual([...rest].sort((a, b) => a.localeCompare(b, 'it')));
		expect(countryList('en').find((c) => c.code === 'DE')?.name).toBe('Germany');
	});

	it.each([
		['svizz', ['CH']],
		['+41', ['CH']],
		['41', ['CH']],
		['sm', ['SM']],
		['zzzz', []]
	])('search %j', (query, codes) => {
		const found = searchCountries(countryList('it'), query).map((c) => c.code);
		for (const code of codes) expect(found).toContain(code);
		if (codes.length === 0) expect(found).toEqual([]);
	});

	it('has a flag picture for the usual countries', () => {
		for (const code of ['IT', 'CH', 'GB', 'US']) expect(flagUrl(code)).toBeTruthy();
		expect(flagUrl('ZZ')).toBeNull();
	});
});
