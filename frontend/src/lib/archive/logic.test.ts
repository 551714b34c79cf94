import { describe, expect, it } from 'vitest';
import {
	addedDate,
	archivable,
	archiveOffered,
	buildPrompt,
	durationText,
	extensionOf,
	filterDocuments,
	localSection,
	mediaType,
	percent,
	pickExtensions,
	sizesText,
	snippet,
	sourceLines,
	storeAnonymize,
	storedAnonymize,
	tagChips,
	type Filters
} from './logic';
import {
	readDocuments,
	readHits,
	readLocalEvent,
	readStatus,
	readViewer,
	type ArchiveDocument
} from './records';

const doc = (over: Partial<ArchiveDocument>): ArchiveDocument => ({
	id: 'd',
	title: '',
	kind: 'pdf',
	status: 'ready',
	summary: null,
	tags: [],
	origPath: '',
	pageCount: 0,
	addedAt: null,
	errorMsg: null,
	...over
});

describe('filters', () => {
	const docs = [
		doc({ id: '1', title: 'Contratto Rossi', kind: 'pdf', tags: ['legale', 'rossi'] }),
		doc({ id: '2', title: 'Note', kind: 'md', summary: 'riunione di marzo', tags: ['rossi'] }),
		doc({ id: '3', title: 'Foto', kind: 'image', origPath: '/home/a/cantiere.jpg' }),
		doc({ id: '4', title: 'Appunti', kind: 'txt' })
	];
	const none = new Map<string, string>();
	const f = (over: Partial<Filters>): Filters => ({ search: '', kind: 'all', tags: [], ...over });
	it.each([
		['all', f({}), none, ['1', '2', '3', '4']],
		['text keeps md and txt', f({ kind: 'text' }), none, ['2', '4']],
		['every selected tag', f({ tags: ['legale', 'rossi'] }), none, ['1']],
		['words in title, summary, tags, path', f({ search: '  MARZO rossi ' }), none, ['2']],
		['path words', f({ search: 'cantiere' }), none, ['3']],
		['a hit lets a document through', f({ search: 'assente' }), new Map([['4', 'x']]), ['4']],
		['kind and hit together', f({ search: 'assente', kind: 'pdf' }), new Map([['4', 'x']]), []]
	])('%s', (_name, filters, hits, ids) => {
		expect(filterDocuments(docs, filters, hits).map((d) => d.id)).toEqual(ids);
	});

	it('chips: most used first, then alphabetical in the language', () => {
		const list = [
			doc({ tags: ['zeta', 'Élite', 'beta'] }),
			doc({ tags: ['zeta', 'beta', 'beta'] }),
			doc({ tags: ['alfa'] })
		];
		expect(tagChips(list, 'it')).toEqual(['beta', 'zeta', 'alfa', 'Élite']);
	});
});

describe('snippets', () => {
	const long = `${'a '.repeat(50)}Il contratto   con\nRossi ${'b '.repeat(100)}`;
	it.each([
		['at the start, no lead', 'Rossi firma il contratto', ['rossi'], 'Rossi firma il contratto…'],
		['no word found starts at 0', 'niente qui', ['assente'], 'niente qui…'],
		['first typed word that occurs', 'uno due tre', ['tre', 'uno'], 'uno due tre…']
	])('%s', (_name, hit, words, expected) => {
		expect(snippet(hit, words)).toBe(expected);
	});
	it('cuts 60 before and 140 after, white space folded', () => {
		const s = snippet(long, ['contratto']);
		expect(s.startsWith('…')).toBe(true);
		expect(s.endsWith('…')).toBe(true);
		expect(s).toContain('Il contratto con Rossi');
		expect(s.length).toBeLessThanOrEqual(202);
	});
});

describe('media types and extensions', () => {
	it.each([
		['/a/b/Doc.PDF', 'pdf', 'application/pdf'],
		['/a/x.jpeg?v=2#p', 'image', 'image/jpeg'],
		['/a/x.mov', 'video', 'video/quicktime'],
		['/a/x.webm', 'video', 'video/webm'],
		['/a/senza', 'pdf', 'application/pdf'],
		['/a/x.html', 'image', null],
		['/a/x.svg', 'image', null],
		['https://site.test/page', 'link', null]
	])('%s (%s) -> %s', (path, kind, type) => {
		expect(mediaType(path, kind)).toBe(type);
	});
	it('extension ignores dots in folders', () => {
		expect(extensionOf('/a.b/file')).toBe('');
		expect(extensionOf('C:\\x.y\\file.TXT')).toBe('txt');
	});
	it('picker: media only with the audio pack', () => {
		expect(pickExtensions(false)).not.toContain('mp3');
		expect(pickExtensions(true)).toContain('mov');
	});
});

describe('dates, progress, durations', () => {
	it.each([
		[1_700_000_000, '2023-11-14'],
		['2026-03-05', '2026-03-05'],
		['2026-02-30', null],
		['5 marzo', null],
		[null, null]
	])('added_at %s', (value, day) => {
		const date = addedDate(value as number | string | null);
		expect(date ? date.toISOString().slice(0, 10) : null).toBe(day);
	});
	it.each([
		[{ done: 0, total: 0, what: 'engine' }, 0, '0 MB / 0 MB'],
		[{ done: 524_288, total: 1_048_576 * 3, what: 'model' }, 17, '1 MB / 3 MB'],
		[{ done: 10, total: 10, what: '' }, 100, '0 MB / 0 MB']
	])('progress %o', (p, pct, sizes) => {
		expect(percent(p)).toBe(pct);
		expect(sizesText(p)).toBe(sizes);
	});
	it.each([
		[0, '0 ms'],
		[999, '999 ms'],
		[1000, '1 s'],
		[2600, '3 s']
	])('%d ms', (ms, text) => expect(durationText(ms)).toBe(text));
});

describe('the prompt', () => {
	const turn = (n: number, status = 'done') => ({
		question: `q${n}`,
		raw: `r${n} [PERSONA_1]`,
		status
	});
	it('without earlier answers: the question and the language line', () => {
		expect(buildPrompt([], '  Chi firma?  ', 'it')).toBe('Chi firma?\n\nRispondi in italiano.');
	});
	it('the last four answered turns only, placeholders kept', () => {
		const turns = [
			turn(1),
			turn(2),
			turn(3),
			turn(4),
			turn(5, 'failed'),
			turn(6),
			turn(7, 'stopped')
		];
		const prompt = buildPrompt(turns, 'nuova', 'en');
		expect(prompt).toBe(
			[
				'La conversazione finora:',
				'Domanda: q2',
				'Risposta: r2 [PERSONA_1]',
				'Domanda: q3',
				'Risposta: r3 [PERSONA_1]',
				'Domanda: q4',
				'Risposta: r4 [PERSONA_1]',
				'Domanda: q6',
				'Risposta: r6 [PERSONA_1]',
				'',
				'Nuova domanda:',
				'nuova',
				'',
				'Write your answer in English.'
			].join('\n')
		);
	});
});

describe('settings rules and the files-block offer', () => {
	const status = (over: object) =>
		readStatus({ supported: true, version: '1.0.0', modelsReady: true, ...over });
	it.each([
		[null, 'tooSmall'],
		[status({}), 'tooSmall'],
		[status({ ramGb: 27 }), 'tooSmall'],
		[status({ ramGb: 28 }), 'download'],
		[status({ ramGb: 64, localReady: true }), 'enable'],
		[status({ ramGb: 64, localReady: true, localOn: true }), 'on']
	])('local section %#', (s, section) => expect(localSection(s)).toBe(section));
	it.each([
		[status({}), true],
		[status({ supported: false }), false],
		[status({ version: null }), false],
		[status({ modelsReady: false }), false],
		[readStatus('nonsense'), false]
	])('offer %#', (s, offered) => expect(archiveOffered(s)).toBe(offered));
	it.each([
		['Relazione.PDF', true],
		['voce.m4a', true],
		['foto.heic', false],
		['cartella', false]
	])('archivable %s', (name, ok) => expect(archivable(name)).toBe(ok));
});

describe('the stored anonymisation switch', () => {
	const store = (value: string | null, broken = false) => ({
		getItem: () => {
			if (broken) throw new Error('denied');
			return value;
		},
		setItem: () => {
			if (broken) throw new Error('denied');
		}
	});
	it.each([
		[null, true],
		['on', true],
		['off', false],
		['garbage', true]
	])('stored %s', (value, on) => expect(storedAnonymize(store(value))).toBe(on));
	it('storage failures are ignored', () => {
		expect(storedAnonymize(store(null, true))).toBe(true);
		expect(() => storeAnonymize(store(null, true), false)).not.toThrow();
	});
});

describe('answers with missing or mistyped members', () => {
	it('status defaults', () => {
		expect(readStatus({ supported: 'yes', ramGb: -3, version: 7 })).toEqual({
			supported: false,
			version: null,
			outdated: false,
			modelsReady: false,
			running: false,
			audioReady: false,
			ramGb: 0,
			localReady: false,
			localOn: false,
			syncOn: false
		});
	});
	it('documents: bad ones dropped, members defaulted, unknown kinds kept', () => {
		const list = readDocuments([
			null,
			{ title: 'no id' },
			{ id: 'a', kind: 'spreadsheet', status: 'weird', tags: ['x', 3], added_at: {} },
			{ id: 7, page_count: '3' }
		]);
		expect(list.map((d) => [d.id, d.kind, d.status, d.tags, d.addedAt, d.pageCount])).toEqual([
			['a', 'spreadsheet', 'weird', ['x'], null, 0],
			['7', '', '', [], null, 0]
		]);
	});
	it('documents: a repeated id or tag is kept once', () => {
		const list = readDocuments([
			{ id: 'a', tags: ['x', 'x', 'y'] },
			{ id: 'a', title: 'again' }
		]);
		expect(list.map((d) => [d.id, d.title, d.tags])).toEqual([['a', '', ['x', 'y']]]);
	});
	it('hits: a list or an object with hits', () => {
		const hit = { chunk: { document_id: 'a', text: 't' } };
		expect(readHits([hit, { chunk: null }, 5])).toEqual([{ documentId: 'a', text: 't' }]);
		expect(readHits({ hits: [hit] })).toEqual([{ documentId: 'a', text: 't' }]);
		expect(readHits('x')).toEqual([]);
	});
	it('viewer defaults', () => {
		expect(readViewer({ has_file: 'true', canonical_text: 3 })).toEqual({
			source: null,
			hasFile: false,
			canonicalText: null
		});
	});
	it.each([
		['not json', null],
		['{"type":"weird"}', null],
		[
			{ type: 'token', text: 5 },
			{ type: 'token', text: '' }
		],
		[
			{ type: 'done', chat_id: 9, used_markers: [1] },
			{ type: 'done', chatId: '9', usedMarkers: ['1'] }
		]
	])('local event %#', (message, event) => expect(readLocalEvent(message)).toEqual(event));
	it('source lines for used markers only, in the sources order', () => {
		const sources = [
			{ marker: '1', title: 'A', page: 3 },
			{ marker: '2', title: 'B', page: null },
			{ marker: '3', title: 'C', page: null }
		];
		expect(sourceLines(sources, ['3', '1'])).toBe('\n\n[1] A, p. 3  \n[3] C');
		expect(sourceLines(sources, [])).toBe('');
	});
});
