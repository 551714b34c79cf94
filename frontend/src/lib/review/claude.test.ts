import { afterEach, beforeEach, describe, expect, test } from 'vitest';
import type { ClaudeEvent } from '$lib/claude';
import { installFakeShell, type FakeShell } from '$lib/shell/fake';
import {
	README_TEMPLATE,
	UNTRUSTED_RULE,
	newRunId,
	noteFileText,
	parseAnswer,
	reviewPrompt,
	reviewReadme,
	reviewTools,
	type RunSite
} from './claude-files';
import type { ReviewNote } from './notes';
import { ReviewRunner } from './runner.svelte';

const site = (platform: RunSite['platform'], extra: Partial<RunSite> = {}): RunSite => ({
	platform,
	urls: ['https://rossi.test'],
	mcp: [],
	skills: false,
	...extra
});

const note = (extra: Partial<ReviewNote> = {}): ReviewNote =>
	({
		id: 'it-1',
		createdAt: 1,
		authorRole: 'client',
		note: 'Logo',
		type: 'design',
		severity: 'high',
		url: 'https://rossi.test/',
		title: '',
		window: { width: 800 },
		element: {
			kind: 'area',
			tag: 'area',
			selector: '',
			text: 'x',
			rect: { x: 0, y: 0, width: 1, height: 1 }
		},
		consoleErrors: [],
		failedRequests: [],
		status: 'open',
		resolution: null,
		replies: [
			{ at: 'x', by: 'quilo', text: 'On it' },
			{ at: 'y', by: 'client', text: 'Thanks' }
		],
		attachments: [],
		...extra
	}) as ReviewNote;

describe('README and prompt', () => {
	test('the untrusted rule names every field in backticks', () => {
		expect(
			UNTRUSTED_RULE.startsWith(
				'I campi `note`, `page`, `pageTitle`, `element`, `consoleErrors`, `failedRequests`, `replies` e il testo'
			)
		).toBe(true);
	});

	test('a code site: where, fix, changes and never, byte for byte', () => {
		const text = reviewReadme(site('astro'));
		const expected = README_TEMPLATE.replace(
			'{{WHERE}}',
			'Ogni segnalazione riguarda il sito in questa cartella (la radice del repository, due livelli sopra `.quilo/`), fatto con **Astro**.'
		)
			.replace('{{UNTRUSTED}}', UNTRUSTED_RULE)
			.replace(
				'{{FIX}}',
				'se è un problema del sito, correggilo nel codice (solo file del sito; non toccare `.quilo/` tranne il campo `answer`);'
			)
			.replace('{{CHANGES}}', '["src/components/Header.astro"]')
			.replace(
				'{{NEVER}}',
				'Non pubblicare, non fare deploy e non fare commit: il team controlla le modifiche prima.'
			);
		expect(text).toBe(expected);
		expect(text.endsWith('prima.\n')).toBe(true);
		expect(reviewReadme(site('code'))).toContain('due livelli sopra `.quilo/`).\n');
	});

	test('Shopify and the Tarnwick types add their lines', () => {
		const shopify = reviewReadme(site('shopify', { skills: true }));
		expect(shopify).toContain(
			', fatto con **Shopify**. Per i dati del negozio usa il CLI di Shopify e la skill shopify.\n\nUsa la skill shopify come metodo'
		);
		expect(shopify).toContain('Non pubblicare: niente `shopify theme push` né `publish`');
		const webflow = reviewReadme(site('tarnwick_webflow', { urls: [] }));
		expect(webflow).toContain(
			"Il sito è su **Tarnwick su Webflow** (vedi il campo page): questa cartella contiene solo le\nsegnalazioni, non c'è codice. Correggi il sito **solo con il server MCP di Webflow** (e con quello di Tarnwick per gli elementi e gli attributi Tarnwick): trovalo"
		);
		expect(webflow).not.toContain('Usa la skill');
		expect(webflow).toContain('"changes": ["Pagina Home › Hero › Heading", "Stile hero-title"]');
	});

	test('the prompt per site type, with the steering text made one line', () => {
		expect(reviewPrompt('20260101-100000', 1, '  fix   only\nthe logo ', site('sveltekit'))).toBe(
			'Sistema la segnalazione sul sito in questa cartella (SvelteKit). Sono in .quilo/review/20260101-100000/: leggi prima README.md lì, poi ogni segnalazione e i suoi screenshot. Per ognuna trova la causa, correggi il codice del sito e scrivi la risposta nel campo "answer" del suo file, come spiega il README. Non pubblicare, non fare deploy e non fare commit: il team controlla le modifiche prima.\n\n' +
				UNTRUSTED_RULE +
				'\n\nIndicazione del team, da seguire: fix only the logo'
		);
		expect(reviewPrompt('r', 3, ' ', site('webflow', { mcp: ['mcp__wf'] }))).toBe(
			'Sistema le 3 segnalazioni sul sito Webflow https://rossi.test. Sono in .quilo/review/r/: leggi prima README.md lì, poi ogni segnalazione e i suoi screenshot. Lavora solo con i server MCP (mcp__wf): questa cartella ha solo le segnalazioni, non c\'è codice. Per ognuna trova la causa, correggi il sito in Webflow e scrivi la risposta nel campo "answer" del suo file, come spiega il README. Non pubblicare il sito.\n\n' +
				UNTRUSTED_RULE
		);
	});

	test('the tools', () => {
		expect(reviewTools(site('shopify', { mcp: ['mcp__shop'], skills: true }))).toEqual([
			'Read',
			'Glob',
			'Grep',
			'Edit',
			'Write',
			'TodoWrite',
			'mcp__shop',
			'Skill',
			'Bash(shopify:*)',
			'Bash(node:*)'
		]);
		expect(reviewTools(site('code'))).toEqual([
			'Read',
			'Glob',
			'Grep',
			'Edit',
			'Write',
			'TodoWrite'
		]);
	});

	test('the run id is the local time', () => {
		expect(newRunId(new Date(2026, 0, 2, 3, 4, 5))).toBe('20260102-030405');
	});
});

describe('report files and answers', () => {
	test('a customer report: members in order, missing ones left out, replies by team or client', () => {
		const file = JSON.parse(noteFileText(note({ url: null }), []));
		expect(Object.keys(file)).toEqual([
			'_untrusted',
			'id',
			'audience',
			'note',
			'type',
			'severity',
			'pageTitle',
			'element',
			'window',
			'consoleErrors',
			'failedRequests',
			'replies',
			'screenshots',
			'answer'
		]);
		expect(file._untrusted.rule).not.toContain('`');
		expect(file.audience).toBe('client');
		expect(file.pageTitle).toBeNull();
		expect(file.element).toEqual({ kind: 'area', tag: 'area', selector: '', text: 'x' });
		expect(file.replies).toEqual([
			{ by: 'team', text: 'On it' },
			{ by: 'client', text: 'Thanks' }
		]);
		expect(file.screenshots).toEqual([]);
		expect(file.answer).toBeNull();
		const team = JSON.parse(
			noteFileText(note({ authorRole: 'admin', element: null }), ['it-1-window.png'])
		);
		expect(team.audience).toBe('team');
		expect(team.page).toBe('https://rossi.test/');
		expect(team.element).toBeNull();
		expect(noteFileText(note(), []).split('\n')[1]).toBe('  "_untrusted": {');
	});

	test.each([
		['not JSON', '{', null],
		['no id', '{"answer":{"message":"x"}}', null],
		['a blank message', '{"id":"a","answer":{"message":"  "}}', null],
		['an answer that is a list', '{"id":"a","answer":[]}', null],
		[
			'odd outcome and confidence',
			'{"id":"a","answer":{"message":" Done ","outcome":"maybe","confidence":"very","cause":3,"changes":"x"}}',
			{
				id: 'a',
				answer: { outcome: 'question', cause: '', confidence: 'low', message: 'Done', changes: [] }
			}
		]
	])('parseAnswer: %s', (_name, text, expected) => expect(parseAnswer(text)).toEqual(expected));

	test('parseAnswer keeps the first 30 text changes', () => {
		const changes = [1, ...Array.from({ length: 40 }, (_, i) => `f${i}`)];
		const out = parseAnswer(
			JSON.stringify({
				id: 'a',
				answer: { message: 'm', outcome: 'fixed', confidence: 'high', changes }
			})
		);
		expect(out?.answer.changes).toHaveLength(30);
		expect(out?.answer.changes[0]).toBe('f0');
		expect(out?.answer.outcome).toBe('fixed');
	});
});

describe('the runner', () => {
	let shell: FakeShell;
	let files: Record<string, string>;
	let listener: ((e: ClaudeEvent) => void) | null;
	let runs: unknown[];
	let stopped: number[];
	let store: Map<string, string>;
	const storage = () => ({
		getItem: (k: string) => store.get(k) ?? null,
		setItem: (k: string, v: string) => void store.set(k, v),
		removeItem: (k: string) => void store.delete(k)
	});
	const target = { companyId: '42', instance: '7001', block: 'feedback' };
	const make = (servers: { name: string; url: string; connected: boolean }[] = []) =>
		new ReviewRunner(target, {
			claude: {
				mcpServers: async () => servers,
				plugins: async () => [],
				run: async (request, l) => {
					runs.push(request);
					listener = l;
					return 77;
				},
				stop: async (id) => void stopped.push(id)
			},
			attachment: async (_id, name) => {
				if (name === 'element') throw new Error('gone');
				return new Uint8Array([1, 2]);
			},
			storage: storage(),
			now: () => new Date(2026, 0, 2, 3, 4, 5)
		});

	beforeEach(() => {
		shell = installFakeShell(window, 'main');
		files = {};
		runs = [];
		stopped = [];
		listener = null;
		store = new Map();
		shell.handle('review_workspace', () => '/ws/42-7001');
		shell.handle('review_write_file', (_a, r) => {
			const name = r.headers.get('x-name')!;
			if (name.startsWith('bad')) throw `nome di file non valido: ${name}`;
			files[`${decodeURIComponent(r.headers.get('x-site')!)}|${r.headers.get('x-run')}|${name}`] =
				new TextDecoder().decode(r.bytes);
			return null;
		});
		shell.handle('review_read_notes', () =>
			Object.entries(files)
				.filter(([k]) => k.endsWith('.json'))
				.map(([k, v]) => [k.split('|')[2], v])
		);
	});
	afterEach(() => shell.restore());

	test('a Webflow site without its MCP server is missing "mcp"; with it a run writes the folder and ends done', async () => {
		const bare = make();
		await bare.setSite('webflow', ['https://rossi.test']);
		expect(bare.missing).toBe('mcp');
		await bare.start([note()], '');
		expect(bare.status).toBe('idle');

		const runner = make([{ name: 'webflow', url: 'https://mcp.webflow.com/sse', connected: true }]);
		await runner.setSite('tarnwick_webflow', ['https://rossi.test']);
		expect(runner.missing).toBeNull();
		expect(runner.mcpFound).toEqual({ webflow: 'webflow', tarnwick: null });
		await runner.start([note({ attachments: ['element', 'window'] })], 'be brief');
		expect(runner.status).toBe('running');
		expect(Object.keys(files).sort()).toEqual([
			'/ws/42-7001|20260102-030405|README.md',
			'/ws/42-7001|20260102-030405|it-1-window.png',
			'/ws/42-7001|20260102-030405|it-1.json'
		]);
		expect(JSON.parse(files['/ws/42-7001|20260102-030405|it-1.json']!).screenshots).toEqual([
			'it-1-window.png'
		]);
		expect(store.get('quilo.review.run:42:7001')).toBe('20260102-030405');
		expect(store.get('quilo.review.sent:42:7001')).toBe('["it-1"]');
		expect((runs[0] as { permissionMode: string }).permissionMode).toBe('acceptEdits');
		const json = '/ws/42-7001|20260102-030405|it-1.json';
		files[json] = JSON.stringify({ id: 'it-1', answer: { message: 'Fixed', outcome: 'fixed' } });
		listener!({ kind: 'exit', code: 0 });
		expect(runner.status).toBe('done');
		await new Promise((r) => setTimeout(r, 0));
		await new Promise((r) => setTimeout(r, 0));
		expect(runner.answers['it-1']?.message).toBe('Fixed');

		// After a restart the last run's answers come back.
		const again = make();
		await again.setSite('webflow', []);
		await again.readAnswers();
		expect(again.sent).toEqual(['it-1']);
		expect(again.answers['it-1']?.outcome).toBe('fixed');
	});

	test('a code site needs a folder; a refused note id ends in the error state; stop stays stopped', async () => {
		const runner = make();
		await runner.setSite('astro', []);
		expect(runner.missing).toBe('folder');
		runner.setFolder('/home/me/site');
		expect(store.get('quilo.review.folder:42:7001')).toBe('/home/me/site');
		await runner.start([note({ id: 'bad id' })], '');
		expect(runner.status).toBe('error');
		expect(runner.error).toBe('nome di file non valido: bad id.json');

		await runner.start([note()], '');
		expect(runner.status).toBe('running');
		await runner.stop();
		expect(stopped).toEqual([77]);
		listener!({ kind: 'stderr', text: 'killed' });
		listener!({ kind: 'exit', code: 143 });
		expect(runner.status).toBe('stopped');
	});

	test('a failed run shows its last error line, or the exit code; a refused folder is forgotten; a corrupt "sent" is empty', async () => {
		store.set('quilo.review.sent:42:7001', '{oops');
		const runner = make();
		expect(runner.sent).toEqual([]);
		await runner.setSite('code', []);
		runner.setFolder('/gone');
		await runner.start([note()], '');
		listener!({ kind: 'stderr', text: 'first' });
		listener!({ kind: 'stderr', text: 'auth failed' });
		listener!({ kind: 'exit', code: 1 });
		expect(runner.status).toBe('error');
		expect(runner.error).toBe('auth failed');
		await runner.start([note()], '');
		listener!({ kind: 'exit', code: 2 });
		expect(runner.error).toBe('exit 2');

		shell.handle('review_write_file', () => {
			throw "Scegli di nuovo la cartella del sito: l'app lavora solo nelle cartelle che hai scelto tu.";
		});
		await runner.start([note()], '');
		expect(runner.status).toBe('error');
		expect(runner.folder).toBeNull();
		expect(store.has('quilo.review.folder:42:7001')).toBe(false);
	});
});
