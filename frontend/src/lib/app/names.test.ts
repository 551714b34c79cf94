import { describe, expect, it } from 'vitest';
import { accountInitials, companyLetter, firstName, personInitials } from './names';

describe('names', () => {
	it.each([
		['Anna Rossi', 'AR'],
		['anna maria de rossi', 'AR'],
		['Zoë', 'Z'],
		["D'Angelo Marco", 'DM'],
		['  ', '#'],
		['42 99', '#'],
		['Élodie Ñuñez', 'ÉÑ']
	])('person initials of %j', (name, expected) => {
		expect(personInitials(name)).toBe(expected);
	});

	it.each([
		['Anna Rossi', 'AR'],
		['anna.rossi@example.test', 'AR'],
		['mario', 'M'],
		['', '']
	])('account initials of %j', (name, expected) => {
		expect(accountInitials(name)).toBe(expected);
	});

	it.each([
		['rossi srl', 'R'],
		['  3M Italia', '3'],
		['—', '?'],
		['', '?']
	])('company letter of %j', (name, expected) => {
		expect(companyLetter(name)).toBe(expected);
	});

	it.each([
		[{ name: 'Anna Rossi', email: 'a@b.test' }, 'Anna'],
		[{ name: 'a@b.test', email: 'a@b.test' }, ''],
		[{ name: 'Cher', email: 'c@b.test' }, 'Cher']
	])('first name of %j', (account, expected) => {
		expect(firstName(account)).toBe(expected);
	});
});
