import { describe, expect, it } from 'vitest';
import {
	parseProject,
	parseQuestions,
	parseResult,
	projectScripts,
	projectUrls,
	requirementsStore,
	webUrl
} from './files';
import { answersPrompt, claudeMd, firstPrompt, skillMd } from './instructions';
import { encodeComponent } from './project-api';
import { buildTools, type ProjectType } from './types';

const BASE = 'Read Glob Grep Edit Write MultiEdit TodoWrite Skill WebFetch WebSearch'.split(' ');
const BASH = [
	'Bash(npm:*)',
	'Bash(pnpm:*)',
	'Bash(npx:*)',
	'Bash(node:*)',
	'Bash(git:*)',
	'Bash(mkdir:*)',
	'Bash(ls:*)'
];
const servers = [
	{ name: 'plugin:webflow:webflow', url: 'https://mcp.webflow.com/sse', connected: true },
	{ name: 'webflow', url: 'https://mcp.webflow.com/sse', connected: true },
	{ name: 'figma', url: 'https://mcp.figma.com/mcp', connected: true },
	{ name: 'shopify dev', url: 'https://shopify.dev/mcp', connected: false },
	{ name: 'tarnwick', url: 'https://x.test/mcp', connected: true }
];

describe('build tools per type', () => {
	it.each<[ProjectType, string[]]>([
		['webflow', [...BASE, 'mcp__webflow', 'mcp__figma']],
		['tarnwick_webflow', [...BASE, 'mcp__webflow', 'mcp__tarnwick', 'mcp__figma']],
		['astro', [...BASE, ...BASH, 'mcp__figma']],
		['tarnwick_astro', [...BASE, ...BASH, 'mcp__tarnwick', 'mcp__figma']],
		['sveltekit', [...BASE, ...BASH, 'mcp__figma']],
		['shopify', [...BASE, ...BASH, 'Bash(shopify:*)', 'mcp__figma']],
		['hono', [...BASE, ...BASH]],
		['void', [...BASE, ...BASH, 'mcp__figma']]
	])('%s', (type, tools) => {
		expect(buildTools(type, servers)).toEqual(tools);
	});

	it('skips kinds without a connected server and names servers as tool entries', () => {
		expect(buildTools('webflow', [])).toEqual(BASE);
		expect(buildTools('astro', [{ name: 'team.x:figma', url: '', connected: true }]).at(-1)).toBe(
			'mcp__team_x_figma'
		);
		expect(
			buildTools('webflow', [{ name: 'plugin:figma:figma', url: '', connected: true }]).at(-1)
		).toBe('mcp__plugin_figma_figma');
	});
});

describe('project file', () => {
	const valid = { v: 1, companyId: '7', instance: '3', type: 'astro', name: 'Sito', extra: [1] };
	it.each([
		['valid, other keys kept', JSON.stringify(valid), valid],
		['version 2', JSON.stringify({ ...valid, v: 2 }), null],
		['unknown type', JSON.stringify({ ...valid, type: 'wordpress' }), null],
		['numeric name', JSON.stringify({ ...valid, name: 42 }), null],
		['not JSON', '{"v":1,', null],
		['an array', '[1]', null],
		['null text', null, null]
	])('%s', (_name, text, expected) => {
		expect(parseProject(text)).toEqual(expected);
	});

	it('reads mistyped optional keys as absent', () => {
		const p = parseProject(
			JSON.stringify({
				...valid,
				urls: { site: 'https://a.test', bad: 3 },
				scripts: { bucket: 'b', publicUrl: 7 }
			})
		)!;
		expect(projectUrls(p)).toEqual({ site: 'https://a.test' });
		expect(projectScripts(p)).toBeNull();
		expect(projectUrls({ ...p, urls: 'x' })).toEqual({});
	});

	it.each([
		['https://a.test/x', 'https://a.test/x'],
		['http://localhost:4321', 'http://localhost:4321/'],
		['javascript:alert(1)', null],
		['file:///etc/passwd', null],
		['not an address', null]
	])('opens %s only when http(s)', (value, expected) => {
		expect(webUrl(value)).toBe(expected);
	});
});

describe('questions', () => {
	const q = (entries: unknown[]) => parseQuestions(JSON.stringify({ questions: entries }));

	it('reads kinds, options and generated ids by the rules', () => {
		expect(
			q([
				{ question: '  ' },
				{ question: 'Colore?', kind: 'choice', options: [] },
				{ question: 'Pagine?', kind: 'multi', options: ['a', 2, 'b', null] },
				{ question: 'Ok?', kind: 'confirm', id: 'ok', why: 'serve' },
				{ question: 'Strano', kind: 'slider' },
				'a text entry',
				{ question: 7 }
			])
		).toEqual([
			{ id: 'q1', question: 'Colore?', kind: 'text', options: [] },
			{ id: 'q2', question: 'Pagine?', kind: 'multi', options: ['a', 'b'] },
			{ id: 'ok', question: 'Ok?', kind: 'confirm', options: [], why: 'serve' },
			{ id: 'q4', question: 'Strano', kind: 'text', options: [] }
		]);
	});

	it('cuts texts, options and the list', () => {
		const many = Array.from({ length: 16 }, (_, i) => ({ question: `Q${i + 1}` }));
		const list = q(many);
		expect(list).toHaveLength(15);
		expect(list.at(-1)?.question).toBe('Q15');
		const [long] = q([
			{
				question: '😀'.repeat(600),
				id: 'x'.repeat(80),
				why: 'w'.repeat(501),
				kind: 'choice',
				options: Array.from({ length: 20 }, (_, i) => `o${i}`)
			}
		]);
		expect(Array.from(long!.question)).toHaveLength(500);
		expect(long!.question.endsWith('😀')).toBe(true);
		expect(long!.id).toHaveLength(60);
		expect(long!.why).toHaveLength(500);
		expect(long!.options).toHaveLength(12);
	});

	it.each([
		['missing', null],
		['not JSON', 'nope'],
		['questions not a list', '{"questions": {"question": "a"}}'],
		['no usable question', '{"questions": [{"kind": "text"}]}'],
		['an empty id', '{"questions": [{"question": "a", "id": ""}]}']
	])('%s', (name, text) => {
		const read = parseQuestions(text);
		if (name === 'an empty id') expect(read[0]?.id).toBe('q1');
		else expect(read).toEqual([]);
	});
});

describe('result', () => {
	it.each([
		['no summary', { status: 'done' }, null],
		['summary not text', { summary: 3 }, null],
		[
			'unknown status is partial, lists cut, bad addresses dropped',
			{
				summary: 'Fatto',
				status: 'ok',
				decisions: ['a', 1, 'b'],
				next: Array.from({ length: 25 }, (_, i) => `n${i}`),
				urls: { site: 'https://s.test', ftp: 'ftp://x', n: 5, ['k'.repeat(50)]: 'http://l.test' }
			},
			{
				summary: 'Fatto',
				status: 'partial',
				decisions: ['a', 'b'],
				next: Array.from({ length: 20 }, (_, i) => `n${i}`),
				urls: { site: 'https://s.test', ['k'.repeat(40)]: 'http://l.test' }
			}
		],
		[
			'minimal',
			{ summary: '', status: 'failed', urls: [] },
			{ summary: '', status: 'failed', decisions: [], next: [], urls: {} }
		]
	])('%s', (_name, value, expected) => {
		expect(parseResult(JSON.stringify(value))).toEqual(expected);
	});

	it('reads broken files as no result', () => {
		expect(parseResult('{"summary": "x"')).toBeNull();
		expect(parseResult(null)).toBeNull();
		expect(parseResult('"text"')).toBeNull();
	});
});

describe('requirements store', () => {
	it.each([
		[null, null],
		['{"store": " https://shop.myshopify.com/admin/x "}', 'shop.myshopify.com'],
		['{"store": "http://shop.myshopify.com"}', 'shop.myshopify.com'],
		['{"store": "shop.myshopify.com"}', 'shop.myshopify.com'],
		['{"store": 5}', null],
		['{"store": "  "}', null],
		['not json', null],
		['[]', null]
	])('%s gives %s', (text, store) => {
		expect(requirementsStore(text)).toBe(store);
	});
});

describe('texts for Claude', () => {
	const name = 'Caffè «Rossi» "&"\nFigli 🚀';
	it('CLAUDE.md', () => {
		expect(claudeMd('# Regole\n', name, 'astro', 'Vendere')).toBe(
			`# Regole\n\n\n## Questo progetto\n\n- Nome: ${name}\n- Tipo: astro\n- A cosa serve: Vendere\n`
		);
	});
	it('SKILL.md', () => {
		expect(skillMd('# Regole', 'shopify')).toBe(
			"---\nname: quilo-conventions\ndescription: Le convenzioni Quilo per questo progetto (shopify): requisiti da chiedere, stile, costi, Cloudflare, CMS e il protocollo JSON di domande e risultato con l'app Quilo. Usala prima di costruire o modificare il progetto.\n---\n\n# Regole"
		);
	});
	it('first prompt', () => {
		expect(firstPrompt(name)).toBe(
			`Crea il progetto «${name}». Usa la skill quilo-conventions e leggi .quilo/project.json. In questo primo turno non costruire: chiedi con .quilo/ask.json i requisiti che le convenzioni elencano per questo tipo di progetto, poi chiudi il turno.`
		);
	});
	it('answers prompt', () => {
		expect(answersPrompt({ q1: 'rosso "scuro"', pages: ['home', 'chi'], ok: false })).toBe(
			'{"answers":{"q1":"rosso \\"scuro\\"","pages":["home","chi"],"ok":false}}'
		);
		expect(answersPrompt({})).toBe('{"answers":{}}');
	});
});

describe('header encoding', () => {
	it.each([
		['/home/u/Quilo/Caffè/Sito 2', '%2Fhome%2Fu%2FQuilo%2FCaff%C3%A8%2FSito%202'],
		[".quilo/it's (1)*!~", '.quilo%2Fit%27s%20%281%29%2A%21~'],
		['🚀\n"', '%F0%9F%9A%80%0A%22']
	])('%s', (text, encoded) => {
		expect(encodeComponent(text)).toBe(encoded);
		expect(decodeURIComponent(encoded)).toBe(text);
	});
});
