import { describe, expect, it } from 'vitest';
import type { ProjectFile } from './files';
import { RunSession } from './run-session.svelte';
import { createScript, publish, recordScript, saveScriptsSettings } from './tab-actions';
import { FakeClaude, MemoryProjects, settle } from './test-fakes';

const PATH = '/q/c/p';
async function setup(extra: Partial<ProjectFile> = {}) {
	const tree = new MemoryProjects();
	tree.folders.set(PATH, new Map());
	const claude = new FakeClaude();
	const project: ProjectFile = {
		v: 1,
		companyId: 'c',
		instance: 'i',
		type: 'tarnwick_webflow',
		name: 'Caffè',
		session: 'build-1',
		...extra
	};
	const session = new RunSession(PATH, project, claude, tree);
	await settle();
	const saved = () => JSON.parse(tree.folder(PATH).get('.quilo/project.json') ?? 'null');
	return { tree, claude, session, saved };
}
const WEBFLOW = { name: 'webflow', url: 'https://x', connected: true };

describe('publishing', () => {
	it('a Webflow publication without a Webflow server starts nothing', async () => {
		const { claude, session } = await setup();
		expect(await publish(session, 'webflow', claude)).toBe('noWebflowMcp');
		expect(claude.runs).toEqual([]);
	});

	it('publishes fresh, through the Webflow server, leaving the build conversation alone', async () => {
		const { claude, session } = await setup();
		claude.servers = [WEBFLOW];
		expect(await publish(session, 'webflow', claude)).toBeNull();
		expect(claude.last.request.resume).toBeUndefined();
		expect(claude.last.request.allowedTools?.at(-1)).toBe('mcp__webflow');
		expect(session.label).toBe('deploy');
		claude.last.emit({ kind: 'start', model: null, sessionId: 'deploy-9' });
		expect(session.project.session).toBe('build-1');
	});

	it('GitHub gets its own label and no MCP tool', async () => {
		const { claude, session } = await setup({ type: 'hono' });
		claude.servers = [WEBFLOW];
		await publish(session, 'github', claude);
		expect(session.label).toBe('github');
		expect(claude.last.request.allowedTools?.some((t) => t.startsWith('mcp__'))).toBe(false);
	});
});

describe('scripts', () => {
	it('refuses settings unfit for the command, saves fit ones with the items', async () => {
		const { session, saved } = await setup();
		expect(await saveScriptsSettings(session, 'b; rm -rf ~', 'https://p.test')).toBe(false);
		expect(saved()).toBeNull();
		expect(await saveScriptsSettings(session, ' assets ', 'https://p.test ')).toBe(true);
		expect(saved().scripts).toEqual({ bucket: 'assets', publicUrl: 'https://p.test' });
	});

	it('a script run goes fresh with the request, then its script is recorded once', async () => {
		const { tree, claude, session, saved } = await setup({
			scripts: { bucket: 'assets', publicUrl: 'https://p.test', items: [] }
		});
		expect(await createScript(session, '   ', claude)).toBe(false);
		expect(await createScript(session, 'un contatore', claude)).toBe(true);
		expect(claude.last.request.prompt).toContain('assets/caffe/<file>');
		expect(session.label).toBe('script');
		tree.folder(PATH).set(
			'.quilo/result.json',
			JSON.stringify({
				summary: 'Contatore',
				status: 'done',
				urls: { script: 'https://p.test/caffe/c.js' }
			})
		);
		claude.last.emit({ kind: 'exit', code: 0 });
		await settle();
		expect(await recordScript(session)).toBe(true);
		expect(await recordScript(session)).toBe(false);
		expect(saved().scripts.items).toEqual([
			{
				name: 'Contatore',
				file: 'c.js',
				url: 'https://p.test/caffe/c.js',
				embed: '<script src="https://p.test/caffe/c.js" defer></script>'
			}
		]);
	});

	it('no bucket, no script run', async () => {
		const { claude, session } = await setup();
		expect(await createScript(session, 'x', claude)).toBe(false);
		expect(claude.runs).toEqual([]);
	});
});
