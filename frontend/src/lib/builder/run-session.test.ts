import { describe, expect, it } from 'vitest';
import type { ClaudeEvent } from '$lib/claude';
import type { ProjectFile } from './files';
import { RunSession } from './run-session.svelte';
import { FakeClaude, MemoryProjects, settle } from './test-fakes';

const PATH = '/home/u/Quilo/Co/Sito';
const project = (extra: Partial<ProjectFile> = {}): ProjectFile => ({
	v: 1,
	companyId: '1',
	instance: '2',
	type: 'astro',
	name: 'Sito',
	...extra
});
const ASK = JSON.stringify({ questions: [{ id: 'colore', question: 'Che colore?' }] });
const RESULT = JSON.stringify({
	summary: 'Fatto',
	status: 'done',
	urls: { site: 'https://s.test' }
});

async function setup(files: Record<string, string> = {}, extra: Partial<ProjectFile> = {}) {
	const tree = new MemoryProjects();
	tree.folders.set(PATH, new Map(Object.entries(files)));
	const claude = new FakeClaude();
	const session = new RunSession(PATH, project(extra), claude, tree);
	await settle();
	return { tree, claude, session };
}

const exit = (code: number | null): ClaudeEvent => ({ kind: 'exit', code });
const stderr = (text: string): ClaudeEvent => ({ kind: 'stderr', text });

describe('a run from start to end', () => {
	it.each<[string, ClaudeEvent[], Record<string, string>, string, string | null]>([
		['exit 0 without questions', [exit(0)], {}, 'done', null],
		['exit 0 with questions', [exit(0)], { '.quilo/ask.json': ASK }, 'asking', null],
		['exit 1 with questions', [exit(1)], { '.quilo/ask.json': ASK }, 'asking', null],
		['exit 2 after stderr lines', [stderr('first'), stderr('last'), exit(2)], {}, 'error', 'last'],
		['exit 3 without stderr', [exit(3)], {}, 'error', 'exit 3'],
		['no exit code', [exit(null)], {}, 'error', 'exit null']
	])('%s', async (_name, events, leftBehind, status, error) => {
		const { tree, claude, session } = await setup();
		await session.run('fai', ['Read'], { label: 'build' });
		expect(session.status).toBe('running');
		for (const [rel, text] of Object.entries(leftBehind)) tree.folder(PATH).set(rel, text);
		claude.last.emit(...events);
		await settle();
		expect(session.status).toBe(status);
		expect(session.error).toBe(error);
		expect(session.runningId).toBeNull();
		expect(session.events).toHaveLength(events.length);
	});

	it('sends the request, removing the old result first', async () => {
		const { tree, claude, session } = await setup(
			{ '.quilo/result.json': RESULT },
			{ session: 'sess-1' }
		);
		await settle();
		expect(session.result?.summary).toBe('Fatto');
		await session.run('fai', ['Read', 'Write'], { label: 'build' });
		expect(tree.folder(PATH).has('.quilo/result.json')).toBe(false);
		expect(session.result).toBeNull();
		expect(claude.last.request).toEqual({
			prompt: 'fai',
			cwd: PATH,
			allowedTools: ['Read', 'Write'],
			permissionMode: 'acceptEdits',
			resume: 'sess-1'
		});
		expect(session.tools).toEqual(['Read', 'Write']);
		expect(session.runningId).toBe(1);
	});

	it('a failed start is the session error', async () => {
		const { claude, session } = await setup();
		claude.refuse = 'Scegli di nuovo la cartella';
		expect(await session.run('fai', [], { label: 'deploy', fresh: true })).toBe(false);
		expect(session.status).toBe('error');
		expect(session.error).toBe('Scegli di nuovo la cartella');
		// Nothing stays busy: the next run starts.
		claude.refuse = null;
		expect(await session.run('fai', [], { label: 'build' })).toBe(true);
	});

	it('ignores a second run while one goes', async () => {
		const { claude, session } = await setup();
		await Promise.all([
			session.run('uno', [], { label: 'build' }),
			session.run('due', [], { label: 'deploy' })
		]);
		expect(claude.runs.map((r) => r.request.prompt)).toEqual(['uno']);
		expect(session.label).toBe('build');
	});

	it('stop, then an error exit, stays stopped', async () => {
		const { claude, session } = await setup();
		await session.run('fai', [], { label: 'build' });
		await session.stop();
		expect(session.status).toBe('stopped');
		expect(claude.stopped).toEqual([1]);
		claude.last.emit(stderr('killed'), exit(143));
		await settle();
		expect(session.status).toBe('stopped');
		expect(session.error).toBeNull();
	});

	it('stop does nothing without a run, and a refused stop still reads stopped', async () => {
		const { claude, session } = await setup();
		await session.stop();
		expect(claude.stopped).toEqual([]);
		await session.run('fai', [], { label: 'build' });
		claude.refuse = 'no such run';
		await session.stop();
		expect(session.status).toBe('stopped');
	});

	it('an exit before the run id leaves nothing to stop', async () => {
		const { claude, session } = await setup();
		claude.beforeAnswer = (run) => run.emit(exit(0));
		await session.run('fai', [], { label: 'build' });
		await settle();
		expect(session.runningId).toBeNull();
		expect(session.status).toBe('done');
	});

	it('keeps the newest 300 events', async () => {
		const { claude, session } = await setup();
		await session.run('fai', [], { label: 'build' });
		const texts = Array.from({ length: 350 }, (_, i): ClaudeEvent => ({
			kind: 'text',
			text: `t${i}`
		}));
		claude.last.emit(...texts, exit(0));
		await settle();
		expect(session.events).toHaveLength(300);
		expect(session.events[0]).toEqual({ kind: 'text', text: 't51' });
		expect(session.events.at(-1)).toEqual(exit(0));
	});

	it('merges the result addresses into the project file', async () => {
		const { tree, claude, session } = await setup(
			{},
			{ urls: { site: 'https://old.test', repo: 'https://r.test' } }
		);
		await session.run('fai', [], { label: 'deploy', fresh: true });
		tree.folder(PATH).set('.quilo/result.json', RESULT);
		claude.last.emit(exit(0));
		await settle();
		const saved = JSON.parse(tree.folder(PATH).get('.quilo/project.json')!);
		expect(saved.urls).toEqual({ site: 'https://s.test', repo: 'https://r.test' });
		expect(tree.folder(PATH).get('.quilo/project.json')).toContain('\n  "v": 1');
	});
});

describe('the stored conversation', () => {
	it.each([
		['a build run stores a new session', false, 'old', 'new', 'new'],
		['a build run with the same id writes nothing', false, 'same', 'same', 'same'],
		['a fresh run leaves it alone', true, 'old', 'new', 'old'],
		['a fresh run on a project without one', true, undefined, 'new', undefined]
	])('%s', async (_name, fresh, stored, started, kept) => {
		const { tree, claude, session } = await setup({}, stored ? { session: stored } : {});
		await session.run('fai', [], { label: fresh ? 'github' : 'build', fresh });
		expect(claude.last.request.resume).toBe(fresh ? undefined : stored);
		claude.last.emit({ kind: 'start', model: 'm', sessionId: started });
		await settle();
		expect(session.project.session).toBe(kept);
		const file = tree.folder(PATH).get('.quilo/project.json');
		expect(file === undefined ? undefined : JSON.parse(file).session).toBe(
			kept === stored ? undefined : kept
		);
	});
});

describe('questions', () => {
	it('a new session over a questions file is asking', async () => {
		const { session } = await setup({ '.quilo/ask.json': ASK });
		expect(session.status).toBe('asking');
		expect(session.ask?.[0]?.id).toBe('colore');
	});

	it('answering continues the conversation with the last tools, then removes the file', async () => {
		const { tree, claude, session } = await setup({}, { session: 'sess-1' });
		await session.run('pubblica', ['Read', 'Bash(gh:*)'], { label: 'github', fresh: true });
		tree.folder(PATH).set('.quilo/ask.json', ASK);
		claude.last.emit(exit(0));
		await settle();
		expect(session.status).toBe('asking');

		await session.answer({ colore: 'blu' });
		expect(claude.last.request).toMatchObject({
			prompt: '{"answers":{"colore":"blu"}}',
			allowedTools: ['Read', 'Bash(gh:*)'],
			resume: 'sess-1'
		});
		expect(session.label).toBe('github');
		expect(session.status).toBe('running');
		expect(session.ask).toBeNull();
		expect(tree.folder(PATH).has('.quilo/ask.json')).toBe(false);
		// ask.json went only after the start was accepted.
		expect(tree.log.indexOf('remove .quilo/ask.json')).toBeGreaterThan(
			tree.log.indexOf('remove .quilo/result.json')
		);
	});

	it('a failed start of the answers keeps the questions and their file', async () => {
		const { tree, claude, session } = await setup({ '.quilo/ask.json': ASK });
		claude.refuse = 'claude non trovato';
		await expect(session.answer({ colore: 'blu' })).rejects.toBe('claude non trovato');
		expect(session.status).toBe('asking');
		expect(session.ask?.[0]?.question).toBe('Che colore?');
		expect(session.error).toBeNull();
		expect(tree.folder(PATH).get('.quilo/ask.json')).toBe(ASK);
	});

	it('answering with no tools of a last run uses the build tools', async () => {
		const { claude, session } = await setup({ '.quilo/ask.json': ASK });
		claude.servers = [{ name: 'figma', url: '', connected: true }];
		await session.answer({});
		expect(claude.last.request.allowedTools?.at(-1)).toBe('mcp__figma');
		expect(session.label).toBe('build');
	});

	it('unreadable protocol files count as missing', async () => {
		const { tree, claude, session } = await setup();
		await session.run('fai', [], { label: 'build' });
		tree.failures.set('read', 'permission denied');
		claude.last.emit(exit(0));
		await settle();
		expect(session.status).toBe('done');
		expect(session.ask).toBeNull();
	});
});
