import { computeCommandScore } from 'bits-ui';
import { describe, expect, it } from 'vitest';
import { commandScore, scoreQuery, scoreText } from './palette-score';

describe('commandScore', () => {
	const ours = (text: string, query: string, keywords?: string[]) =>
		commandScore(scoreText(text, keywords), scoreQuery(query));

	it.each([
		['Company 0042 Srl company:10042', 'Company 0042'],
		['Company 0042 Srl company:10042', 'comp 42'],
		['Tasks › Files block:pr-1:tasks', 'tasks'],
		['Home  home', 'hmoe'],
		['Home  home', 'xyz'],
		['ba', 'ab'],
		['aab', 'aa'],
		['Refresh Ctrl+R action:refresh', 'rfr'],
		['Person-one@rossi.test', 'one rossi'],
		['a/b_c.d#e"f@g[h(i{j&k', 'bcd'],
		['Verdi Srl company:320', 'Verdi'],
		['Verdi Srl company:320', 'VERDI'],
		['', 'a'],
		['abc', 'abcd']
	])('%j matched by %j scores as the menu library does', (text, query) => {
		expect(ours(text, query)).toBeCloseTo(computeCommandScore(text, query), 12);
	});

	it('counts keywords as the library does', () => {
		expect(ours('Quotes module:q-1', 'preventivi', ['Preventivi', 'Rossi Srl'])).toBeCloseTo(
			computeCommandScore('Quotes module:q-1', 'preventivi', ['Preventivi', 'Rossi Srl']),
			12
		);
	});

	it('agrees with the library over many generated texts and queries', () => {
		// A small fixed generator, so a failure repeats.
		let seed = 7;
		const next = () => (seed = (seed * 1103515245 + 12345) % 2 ** 31) / 2 ** 31;
		const alphabet = 'abcAB 0-1/._k';
		const word = (length: number) =>
			Array.from({ length }, () => alphabet[Math.floor(next() * alphabet.length)]).join('');
		for (let i = 0; i < 2000; i++) {
			const text = word(1 + Math.floor(next() * 30));
			const query = word(1 + Math.floor(next() * 5));
			expect(ours(text, query), `${text} / ${query}`).toBeCloseTo(
				computeCommandScore(text, query),
				12
			);
		}
	});
});
