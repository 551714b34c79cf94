import { describe, expect, it } from 'vitest';
import type { ProjectFile, RunResult } from './files';
import {
	actionLabel,
	actionTools,
	publishPrompt,
	savedScripts,
	scriptItem,
	scriptPrompt,
	scriptsSettingsValid,
	slug,
	webflowTool
} from './publishing';

const ASK =
	' Se ti manca qualcosa (un accesso, un nome), scrivi .quilo/ask.json e chiudi il turno.';
const CLOSE = ' Alla fine scrivi .quilo/result.json come dicono le convenzioni (CLAUDE.md).';
const TOOLS = ['Read', 'Glob', 'Grep', 'Edit', 'Write', 'TodoWrite', 'Skill'];

describe('slug', () => {
	it.each([
		['Caffè Rossi & Figli!', 'caffe-rossi-figli'],
		['***', 'progetto'],
		['', 'progetto'],
		['  Ünïcödé — ﬁne ², 🚀 ok ', 'unicode-fine-2-ok'],
		['a'.repeat(70), 'a'.repeat(60)],
		['Sito "Dorvast"\n2', 'sito-dorvast-2']
	])('%s → %s', (name, expected) => {
		expect(slug(name)).toBe(expected);
	});
});

describe('publishing runs', () => {
	it.each([
		['webflow', 'mcp__webflow', [...TOOLS, 'mcp__webflow'], 'deploy'],
		['shopify_push', null, [...TOOLS, 'Bash(shopify:*)'], 'deploy'],
		['shopify_publish', null, [...TOOLS, 'Bash(shopify:*)'], 'deploy'],
		[
			'cloudflare',
			null,
			[...TOOLS, 'Bash(npm:*)', 'Bash(pnpm:*)', 'Bash(npx:*)', 'Bash(node:*)'],
			'deploy'
		],
		['void', null, [...TOOLS, 'Bash(pnpm:*)', 'Bash(npx:*)', 'Bash(node:*)'], 'deploy'],
		['github', null, [...TOOLS, 'Bash(git:*)', 'Bash(gh:*)'], 'github']
	] as const)('%s', (action, mcp, tools, label) => {
		expect(actionTools(action, mcp)).toEqual(tools);
		expect(actionLabel(action)).toBe(label);
	});

	it('script tools take the Webflow tool only when there is one', () => {
		const bash = ['Bash(npx wrangler r2:*)', 'Bash(npx wrangler whoami:*)'];
		expect(actionTools('script', null)).toEqual([...TOOLS, ...bash]);
		expect(actionTools('script', 'mcp__wf')).toEqual([...TOOLS, ...bash, 'mcp__wf']);
	});

	it('finds the connected Webflow server', () => {
		expect(webflowTool([])).toBeNull();
		expect(webflowTool([{ name: 'webflow', url: '', connected: false }])).toBeNull();
		expect(webflowTool([{ name: 'My Webflow', url: '', connected: true }])).toBe('mcp__My_Webflow');
	});

	const name = 'Caffè «Rossi»';
	it.each([
		[
			'webflow',
			`Pubblica il sito Webflow del progetto «${name}» (il sito è in .quilo/requirements.json) con il server MCP di Webflow, su tutti i suoi domini. Prima controlla che non ci siano problemi evidenti (pagine vuote, link rotti); se ce ne sono, non pubblicare e scrivili nel risultato. Non modificare il sito.${ASK}${CLOSE} In urls metti site.`
		],
		[
			'shopify_publish',
			`Il team ha confermato: pubblica come tema principale il tema caricato da questo progetto («${name}») con \`shopify theme publish\`. Se non c'è ancora un tema caricato, non fare niente e dillo nel risultato.${ASK}${CLOSE} In urls metti site.`
		],
		[
			'github',
			`Salva il progetto «${name}» su GitHub, in un repository **privato** dell'account con cui \`gh\` ha fatto l'accesso su questo computer. Controlla \`gh auth status\`. Se il progetto non ha ancora un remote, crea il repository con \`gh repo create caffe-rossi --private --source . --push\`; altrimenti fai commit delle modifiche con un messaggio che dice cosa è cambiato, e push. Prima controlla che .gitignore escluda segreti e build (.env, .dev.vars, node_modules, dist) e che .quilo/ resti fuori.${ASK}${CLOSE} In urls metti repo.`
		]
	] as const)('%s prompt', (action, text) => {
		expect(publishPrompt(action, name)).toBe(text);
	});

	it.each(['cloudflare', 'void'] as const)('%s asks through its own words only', (action) => {
		const text = publishPrompt(action, name);
		expect(text).not.toContain(ASK);
		expect(text.endsWith(`${CLOSE} In urls metti site.`)).toBe(true);
	});

	it('shopify push asks for preview and editor', () => {
		expect(publishPrompt('shopify_push', name)).toMatch(
			/\*\*Mai pubblicarlo\.\*\* Se ti manca .* In urls metti preview \(l'anteprima del tema\) e editor\.$/u
		);
	});
});

describe('scripts', () => {
	it('the script prompt', () => {
		expect(
			scriptPrompt('Caffè Rossi', '  un contatore\n\n animato  ', {
				bucket: 'cliente-assets',
				publicUrl: 'https://pub.test/base//'
			})
		).toBe(
			`Crea uno script custom per il sito Webflow del progetto «Caffè Rossi»: un contatore animato\n\nMettilo in scripts/<nome>.js (e scripts/<nome>.css solo se serve), leggibile, senza dipendenze, che parte quando il DOM è pronto e non rompe niente se gli elementi mancano. Usa il server MCP di Webflow solo per leggere classi e struttura delle pagine, non per modificare il sito. Caricalo sull'R2 del cliente: \`npx wrangler r2 object put cliente-assets/caffe-rossi/<file> --file scripts/<file> --remote\` con il content-type giusto. L'indirizzo pubblico è https://pub.test/base/caffe-rossi/<file>.${ASK}${CLOSE} In urls metti script (e style se c'è il CSS); in next metti il tag da incollare nel sito (\`<script src="…" defer></script>\`, e \`<link rel="stylesheet" href="…">\` se c'è il CSS).`
		);
	});

	it.each([
		['cliente-assets', 'https://pub.r2.dev', true],
		['  cliente-assets ', ' https://pub.r2.dev/x ', true],
		['cliente-assets', 'http://pub.r2.dev', false],
		['', 'https://pub.r2.dev', false],
		['ab', 'https://pub.r2.dev', false],
		['a'.repeat(64), 'https://pub.r2.dev', false],
		['Cliente', 'https://pub.r2.dev', false],
		['b; rm -rf ~', 'https://pub.r2.dev', false],
		['bucket', 'https://pub.r2.dev/a b', false],
		['bucket', 'https://pub.r2.dev/"x', false],
		['bucket', "https://pub.r2.dev/'x", false],
		['bucket', 'https://', false]
	])('settings %j %j valid: %s', (bucket, url, valid) => {
		expect(scriptsSettingsValid(bucket, url)).toBe(valid);
	});

	const project = (scripts: unknown): ProjectFile => ({
		v: 1,
		companyId: 'c',
		instance: 'i',
		type: 'webflow',
		name: 'P',
		scripts
	});
	const result = (extra: Partial<RunResult> = {}): RunResult => ({
		summary: 'Contatore animato',
		status: 'done',
		decisions: [],
		next: [],
		urls: { script: 'https://pub.test/p/counter.js', style: 'https://pub.test/p/c.css' },
		...extra
	});
	const settings = { bucket: 'b', publicUrl: 'https://pub.test', items: [] };

	it('records a finished script with the tag from next, else a built one', () => {
		expect(
			scriptItem(
				project(settings),
				'script',
				'done',
				result({ next: ['incolla', '<script src="x"></script>'] })
			)
		).toEqual({
			name: 'Contatore animato',
			file: 'counter.js',
			url: 'https://pub.test/p/counter.js',
			embed: '<script src="x"></script>'
		});
		expect(scriptItem(project(settings), 'script', 'done', result())?.embed).toBe(
			'<script src="https://pub.test/p/counter.js" defer></script>'
		);
		expect(
			scriptItem(project(settings), 'script', 'done', result({ summary: 'é'.repeat(130) }))?.name
		).toHaveLength(120);
	});

	it.each([
		['another label', 'deploy', 'done', settings, result()],
		['not done', 'script', 'error', settings, result()],
		['no script address', 'script', 'done', settings, result({ urls: {} })],
		['no scripts settings', 'script', 'done', undefined, result()],
		[
			'the same address again',
			'script',
			'done',
			{
				...settings,
				items: [{ name: 'a', file: 'counter.js', url: 'https://pub.test/p/counter.js', embed: 'e' }]
			},
			result()
		]
	])('records nothing: %s', (_name, label, status, scripts, res) => {
		expect(scriptItem(project(scripts), label, status, res)).toBeNull();
	});

	it('saving the settings trims them and keeps the items', () => {
		const item = { name: 'a', file: 'f.js', url: 'https://x/f.js', embed: 'e' };
		expect(
			savedScripts(project({ ...settings, items: [item] }), ' b2 ', ' https://n.test ')
		).toEqual({ bucket: 'b2', publicUrl: 'https://n.test', items: [item] });
		expect(savedScripts(project(undefined), 'b', 'https://n')).toEqual({
			bucket: 'b',
			publicUrl: 'https://n'
		});
	});
});
