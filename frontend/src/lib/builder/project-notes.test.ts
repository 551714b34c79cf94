import { describe, expect, it } from 'vitest';
import type { ProjectFile } from './files';
import { BUSY, ProjectNotes, handOffPrompt, readNote } from './project-notes.svelte';
import { RunSession } from './run-session.svelte';
import { FakeClaude, MemoryProjects, settle } from './test-fakes';

const PATH = '/q/c/sito';
const ID = '0b6f3c1e-2a4d-4c8e-9f10-123456789abc';
async function setup(type: ProjectFile['type'] = 'astro') {
	const tree = new MemoryProjects();
	tree.folders.set(PATH, new Map());
	const claude = new FakeClaude();
	const project: ProjectFile = {
		v: 1,
		companyId: '42',
		instance: 'sb-1',
		type,
		name: 'Sito',
		session: 'build-1',
		urls: { site: 'https://sito.test', preview: 'https://p.test' }
	};
	const session = new RunSession(PATH, project, claude, tree);
	let n = 0;
	const notes = new ProjectNotes(session, {
		files: tree,
		client: claude,
		newId: () => (n++ === 0 ? ID : `id-${n}`),
		now: () => new Date('2026-05-01T10:00:00.000Z')
	});
	await settle();
	const file = (id = ID) => JSON.parse(tree.folder(PATH).get(`.quilo/notes/${id}.json`) ?? 'null');
	return { tree, claude, session, notes, file };
}

describe('note files', () => {
	it('a new note: keys in order, the address without its fragment', async () => {
		const { notes, file } = await setup();
		const id = await notes.backend.create({
			note: 'Il titolo è storto',
			type: 'layout',
			severity: 'high',
			url: 'https://sito.test/chi-siamo#team',
			title: 'Chi siamo',
			window: { width: 1280 },
			element: { tag: 'h1' },
			consoleErrors: [],
			failedRequests: [],
			extra: 'not kept'
		});
		expect(id).toBe(ID);
		const saved = file();
		expect(Object.keys(saved)).toEqual([
			'id',
			'audience',
			'authorRole',
			'createdAt',
			'note',
			'type',
			'severity',
			'url',
			'title',
			'window',
			'element',
			'consoleErrors',
			'failedRequests',
			'page',
			'status',
			'resolution',
			'replies',
			'attachments',
			'answer'
		]);
		expect(saved).toMatchObject({
			audience: 'team',
			authorRole: 'admin',
			createdAt: 1_777_629_600,
			url: 'https://sito.test/chi-siamo',
			page: 'https://sito.test/chi-siamo',
			status: 'open',
			answer: null
		});
	});

	it('attaching a kind twice keeps one entry of each, screenshots last', async () => {
		const { tree, notes, file } = await setup();
		await notes.backend.create({ note: 'x', url: null });
		await notes.backend.attach(ID, 'window', new Uint8Array([1, 2]));
		await notes.backend.attach(ID, 'window', new Uint8Array([1, 2]));
		await notes.backend.attach(ID, 'element', new Uint8Array([3]));
		const saved = file();
		expect(saved.attachments).toEqual(['window', 'element']);
		expect(saved.screenshots).toEqual([`${ID}-window.png`, `${ID}-element.png`]);
		expect(Object.keys(saved).at(-1)).toBe('screenshots');
		expect(tree.bytes.get(`.quilo/notes/${ID}-element.png`)).toEqual(new Uint8Array([3]));
		await expect(notes.backend.attach('../x', 'window', new Uint8Array())).rejects.toMatch(
			/nota non valida/u
		);
	});

	it.each([
		[
			'resolve',
			'Fatto',
			{ status: 'resolved', resolution: { at: '2026-05-01T10:00:00.000Z', text: 'Fatto' } }
		],
		[
			'reject',
			'',
			{ status: 'rejected', resolution: { at: '2026-05-01T10:00:00.000Z', text: '' } }
		],
		['reopen', '', { status: 'open', answer: null, resolution: null }],
		['verify', '', { status: 'closed' }],
		['comment', 'Ciao', { status: 'open' }]
	])('act %s', async (action, text, expected) => {
		const { notes, file } = await setup();
		await notes.backend.create({ note: 'x' });
		const before = file();
		before.answer = { message: 'Sistemato', outcome: 'fixed' };
		await notes.write(before);
		await notes.backend.act(ID, action, text);
		const after = file();
		expect(after).toMatchObject(expected);
		expect(after.replies).toEqual(
			text ? [{ at: '2026-05-01T10:00:00.000Z', by: 'client', text }] : []
		);
		if (action !== 'reopen')
			expect(after.answer).toEqual({ message: 'Sistemato', outcome: 'fixed' });
		expect(notes.notes).toHaveLength(1);
	});

	it('loads only notes with a plain id, newest first, with their answers', async () => {
		const { tree, notes } = await setup();
		const put = (name: string, value: unknown) =>
			tree
				.folder(PATH)
				.set(`.quilo/notes/${name}`, typeof value === 'string' ? value : JSON.stringify(value));
		put('a.json', { id: 'old', note: 'vecchia', createdAt: 1, page: 'https://s.test/a#x' });
		put('b.json', {
			id: 'new',
			note: 'nuova',
			createdAt: 2,
			answer: { message: ' Sistemato ', outcome: 'fixed', confidence: 'high', changes: ['a.astro'] }
		});
		put('c.json', { id: '../../etc', note: 'x' });
		put('d.json', { id: 'n', note: 5 });
		put('e.json', '{broken');
		const loaded = await notes.load();
		expect(loaded.map((n) => n.id)).toEqual(['new', 'old']);
		expect(loaded[1]?.url).toBe('https://s.test/a');
		expect(loaded[0]?.replies).toEqual([]);
		expect(notes.answers.new?.message).toBe('Sistemato');
		expect(readNote('null')).toBeNull();
	});

	it('a failing notes listing is no notes', async () => {
		const { tree, notes } = await setup();
		tree.failures.set('notes', 'No such file or directory');
		expect(await notes.load()).toEqual([]);
	});
});

describe('handing notes to Claude', () => {
	it.each([
		[['a'], '  ', 'Sistema la segnalazione di Iterate: .quilo/notes/a.json. Leggi prima'],
		[
			['a', 'b', 'c'],
			'',
			'Sistema le 3 segnalazioni di Iterate: .quilo/notes/a.json, .quilo/notes/b.json, .quilo/notes/c.json. Leggi'
		],
		[['a'], '  solo\n il  titolo ', '\n\nIndicazione, da seguire: solo il titolo']
	])('%j %j', (ids, instruction, part) => {
		const prompt = handOffPrompt(ids, instruction);
		expect(prompt).toContain(part);
		if (!instruction.trim()) expect(prompt.endsWith('Non pubblicare.')).toBe(true);
	});

	it('writes the README, then runs in the build conversation with label "iterate"', async () => {
		const { tree, claude, session, notes } = await setup('void');
		expect(await notes.toClaude([], 'x')).toBe(false);
		expect(await notes.toClaude(['a', '../b'], '')).toBe(true);
		expect(tree.folder(PATH).get('.quilo/notes/README.md')).toMatch(
			/^# Segnalazioni da sistemare/u
		);
		expect(claude.last.request.prompt).toMatch(
			/^Sistema la segnalazione di Iterate: \.quilo\/notes\/a\.json\./u
		);
		expect(claude.last.request.resume).toBe('build-1');
		expect(session.label).toBe('iterate');
		expect(notes.working).toEqual(['a']);
		expect(notes.backend.claudeOf?.('a')).toEqual({ working: true, answer: null });
		await expect(notes.backend.claude?.(notes.notes[0]!, '')).rejects.toBe(BUSY);
	});

	it('void sites are described as code; Shopify with its plug-in and server', async () => {
		expect((await (await setup('void')).notes.site()).platform).toBe('code');
		const { claude, notes } = await setup('shopify');
		claude.servers = [{ name: 'shopify', url: 'https://shopify.dev/mcp', connected: true }];
		claude.pluginList = ['shopify-ai-toolkit@claude-plugins-official'];
		expect(await notes.site()).toEqual({
			platform: 'shopify',
			urls: ['https://sito.test', 'https://p.test'],
			mcp: ['mcp__shopify'],
			skills: true
		});
	});
});
