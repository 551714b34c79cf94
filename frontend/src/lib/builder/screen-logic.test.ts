import { describe, expect, it } from 'vitest';
import { en } from '$lib/texts/en';
import { it as itTexts } from '$lib/texts/it';
import { liveEvents, shortText } from './progress';
import { isAnswered, missingRequired, toggleMulti } from './questions';
import { isLogoData, logoDataUrl, logoProblem } from './type-marks';

describe('run progress lines', () => {
	it.each([
		['a'.repeat(200), 'a'.repeat(200)],
		['a'.repeat(201), `${'a'.repeat(199)}…`],
		['', '']
	])('text of %#', (text, shown) => {
		expect(shortText(text)).toBe(shown);
	});

	it('lists the last ten tool and text events', () => {
		const events = [
			...Array.from({ length: 12 }, (_, i) => ({ kind: 'text' as const, text: `t${i}` })),
			{ kind: 'stderr' as const, text: 'warn' },
			{ kind: 'tool' as const, tool: 'Read', target: 'a.ts' }
		];
		const live = liveEvents(events);
		expect(live).toHaveLength(10);
		expect(live[0]).toEqual({ kind: 'text', text: 't3' });
		expect(live.at(-1)).toEqual({ kind: 'tool', tool: 'Read', target: 'a.ts' });
	});

	it.each([
		['Read', 'src/a.ts', 'Reads src/a.ts', 'Legge src/a.ts'],
		['Glob', '*.svelte', 'Finds files *.svelte', 'Cerca file *.svelte'],
		['TodoWrite', '', 'Plans', 'Pianifica'],
		['mcp__figma', ' frame ', 'mcp__figma  frame', 'mcp__figma  frame']
	])('tool %s', (tool, target, english, italian) => {
		expect(en.claude.tool(tool, target)).toBe(english);
		expect(itTexts.claude.tool(tool, target)).toBe(italian);
	});
});

describe('answers', () => {
	it.each([
		[undefined, false],
		['  ', false],
		['x', true],
		[[], false],
		[['a'], true],
		[false, true]
	])('%j answered: %s', (value, answered) => {
		expect(isAnswered(value)).toBe(answered);
	});

	it('multi options toggle; a choice pressed twice stays', () => {
		let value = toggleMulti(undefined, 'home');
		value = toggleMulti(value, 'blog');
		expect(value).toEqual(['home', 'blog']);
		expect(toggleMulti(value, 'home')).toEqual(['blog']);
		expect(toggleMulti('text answer', 'x')).toEqual(['x']);
	});

	it('required questions', () => {
		const questions = [
			{ id: 'name', kind: 'text', question: 'N', required: true },
			{ id: 'note', kind: 'text', question: 'O' }
		];
		expect(missingRequired(questions, { note: 'x' })).toBe(true);
		expect(missingRequired(questions, { name: 'Sito' })).toBe(false);
	});
});

describe('logo upload', () => {
	it.each([
		['image/png', 400 * 1024, 'massimo 300 KB'],
		['image/gif', 10, 'PNG, JPG, WebP o SVG'],
		['', 10, 'PNG, JPG, WebP o SVG'],
		['image/svg+xml', 307_200, null],
		['image/webp', 1, null]
	])('%s of %d bytes', (type, size, problem) => {
		expect(logoProblem(type, size)).toBe(problem);
	});

	it('keeps the logo as a data address, and draws only such addresses', () => {
		const url = logoDataUrl('image/png', new Uint8Array([137, 80, 78, 71]));
		expect(url).toBe('data:image/png;base64,iVBORw==');
		expect(isLogoData(url)).toBe(true);
		expect(isLogoData('https://tracker.test/p.png')).toBe(false);
		expect(isLogoData('data:text/html;base64,PGI+')).toBe(false);
		expect(isLogoData(null)).toBe(false);
		const big = new Uint8Array(200_000).fill(255);
		expect(atob(logoDataUrl('image/png', big).split(',')[1]!)).toHaveLength(200_000);
	});
});
