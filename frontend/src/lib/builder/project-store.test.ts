import { describe, expect, it } from 'vitest';
import { firstPrompt } from './instructions';
import { ProjectStore } from './project-store.svelte';
import { FakeClaude, MemoryProjects, settle } from './test-fakes';

const file = (extra: Record<string, unknown>) =>
	JSON.stringify({ v: 1, companyId: 'c1', instance: 'i1', type: 'astro', name: 'x', ...extra });

function setup(
	conventions: () => Promise<unknown> = async () => ({ version: 4, markdown: '# C' })
) {
	const tree = new MemoryProjects();
	const claude = new FakeClaude();
	const previewStops: string[] = [];
	const store = new ProjectStore('c1', 'i1', {
		commands: tree,
		client: claude,
		conventions,
		stopPreview: async (path) => {
			previewStops.push(path);
			tree.log.push(`preview_stop ${path}`);
		}
	});
	const add = (path: string, text: string) =>
		tree.folders.set(path, new Map([['.quilo/project.json', text]]));
	return { tree, claude, store, add, previewStops };
}

describe('loading the list', () => {
	it('lists only valid files of this company and instance, by name', async () => {
		const { store, add } = setup();
		add('/q/c/b', file({ name: 'Bruno' }));
		add('/q/c/a', file({ name: 'ape' }));
		add('/q/c/v2', file({ name: 'v2', v: 2 }));
		add('/q/c/t', file({ name: 't', type: 'wordpress' }));
		add('/q/c/n', file({ name: 5 }));
		add('/q/c/o', file({ name: 'other', companyId: 'c2' }));
		add('/q/c/i', file({ name: 'inst', instance: 'i2' }));
		add('/q/c/num', file({ name: 'num', companyId: 1 }));
		add('/q/c/broken', '{');
		await store.load();
		expect(store.projects.map((p) => p.project.name)).toEqual(['ape', 'Bruno']);
		expect(store.loaded).toBe(true);
	});

	it('a failing list is empty and clears a selection that is gone', async () => {
		const { tree, store, add } = setup();
		add('/q/c/a', file({}));
		await store.load();
		store.selected = '/q/c/a';
		tree.failures.set('list', 'cartella home non trovata');
		await store.load();
		expect(store.projects).toEqual([]);
		expect(store.selected).toBeNull();
		expect(store.loaded).toBe(true);
	});

	it('a session only for a listed path, the same one each time', async () => {
		const { store, add } = setup();
		add('/q/c/a', file({}));
		await store.load();
		expect(store.session('/q/c/zz')).toBeNull();
		expect(store.session('/q/c/a')).toBe(store.session('/q/c/a'));
	});
});

describe('creating a project', () => {
	it('writes the files, selects the project and starts the first run', async () => {
		const { tree, claude, store } = setup();
		const name = ' Caffè «Rossi» 🚀 ';
		const path = await store.create('Dorvast srl', 'astro', { name, goal: 'Vendere' });
		const files = tree.folder(path);
		const project = JSON.parse(files.get('.quilo/project.json')!);
		expect(project).toMatchObject({
			v: 1,
			companyId: 'c1',
			instance: 'i1',
			type: 'astro',
			name: 'Caffè «Rossi» 🚀',
			answers: { name, goal: 'Vendere' },
			conventions: { version: 4 }
		});
		expect(project.createdAt).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/u);
		expect(files.get('CLAUDE.md')).toContain('- Nome: Caffè «Rossi» 🚀\n- Tipo: astro\n');
		expect(files.get('.claude/skills/quilo-conventions/SKILL.md')).toMatch(/\n---\n\n# C$/u);
		expect(store.selected).toBe(path);
		const session = store.session(path)!;
		expect(session.status).toBe('running');
		expect(session.label).toBe('build');
		expect(claude.last.request.prompt).toBe(firstPrompt('Caffè «Rossi» 🚀'));
		expect(claude.last.request.resume).toBeUndefined();
		expect(claude.last.request.cwd).toBe(path);
	});

	it('a blank name becomes "Progetto"', async () => {
		const { tree, store } = setup();
		const path = await store.create('Co', 'webflow', { name: '  ', goal: '' });
		expect(path).toBe('/home/u/Quilo/Co/Progetto');
		expect(JSON.parse(tree.folder(path).get('.quilo/project.json')!).name).toBe('Progetto');
	});

	it.each([
		['the conventions request', 'conv', 'Le convenzioni non sono disponibili', 0],
		['project_create', 'create', 'cartella home non trovata', 0],
		['a write', 'write', 'percorso non permesso: CLAUDE.md', 1]
	])('a failure of %s reaches the caller, no run starts', async (_name, step, text, folders) => {
		const { tree, claude, store } = setup(async () => {
			if (step === 'conv') throw text;
			return { version: 1, markdown: '' };
		});
		if (step !== 'conv') tree.failures.set(step, text);
		await expect(store.create('Co', 'astro', { name: 'A', goal: 'b' })).rejects.toBe(text);
		expect(claude.runs).toEqual([]);
		expect(tree.folders.size).toBe(folders);
		expect(store.selected).toBeNull();
	});

	it("a run that can't start still answers the path; the session shows the error", async () => {
		const { claude, store } = setup();
		claude.refuse = 'claude non trovato';
		const path = await store.create('Co', 'astro', { name: 'A', goal: 'b' });
		expect(store.session(path)?.status).toBe('error');
		expect(store.session(path)?.error).toBe('claude non trovato');
	});
});

describe('trash and look', () => {
	it('stops the preview, trashes, forgets and reloads', async () => {
		const { tree, store, add } = setup();
		add('/q/c/a', file({ name: 'a' }));
		add('/q/c/b', file({ name: 'b' }));
		await store.load();
		store.selected = '/q/c/a';
		const session = store.session('/q/c/a');
		await store.trash('/q/c/a');
		expect(tree.log.slice(-3, -1)).toEqual(['preview_stop /q/c/a', 'trash /q/c/a']);
		expect(store.selected).toBeNull();
		expect(store.projects.map((p) => p.path)).toEqual(['/q/c/b']);
		expect(store.sessions.has('/q/c/a')).toBe(false);
		expect(session).not.toBeNull();
	});

	it('a refused trash changes nothing', async () => {
		const { tree, store, add } = setup();
		add('/q/c/a', file({}));
		await store.load();
		store.selected = '/q/c/a';
		const session = store.session('/q/c/a');
		tree.failures.set('trash', 'non riesco a spostarlo nel Cestino: no Trash');
		await expect(store.trash('/q/c/a')).rejects.toBe(
			'non riesco a spostarlo nel Cestino: no Trash'
		);
		expect(store.selected).toBe('/q/c/a');
		expect(store.session('/q/c/a')).toBe(session);
	});

	it('sets and removes the look, saving the file and the list copy', async () => {
		const { tree, store, add } = setup();
		add('/q/c/a', file({ icon: 'globe', keep: { x: 1 } }));
		await store.load();
		await store.setLook('/q/c/a', { logo: 'data:image/png;base64,AA==' });
		await store.setLook('/q/c/a', { icon: '' });
		await settle();
		const saved = JSON.parse(tree.folder('/q/c/a').get('.quilo/project.json')!);
		expect(saved.logo).toBe('data:image/png;base64,AA==');
		expect('icon' in saved).toBe(false);
		expect(saved.keep).toEqual({ x: 1 });
		expect(store.projects[0]?.project.logo).toBe('data:image/png;base64,AA==');
	});
});
