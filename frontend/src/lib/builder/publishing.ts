// Publishing a project and making custom scripts: each is one fresh Claude run
// whose prompt and tools are built here. Prompts are Claude's, in Italian.
import { mcpToolName, pickMcpServer, type McpServer } from '$lib/claude';
import type { ProjectFile, RunResult, ScriptItem, ScriptsSettings } from './files';
import { projectScripts } from './files';
import type { RunLabel } from './run-session.svelte';
import type { PublishKind } from './types';

export type PublishAction =
	'webflow' | 'shopify_push' | 'shopify_publish' | 'cloudflare' | 'void' | 'github';

/** The actions a publishing kind offers on the Deploy tab's card. */
export const KIND_ACTIONS: Record<PublishKind, PublishAction[]> = {
	webflow: ['webflow'],
	shopify: ['shopify_push', 'shopify_publish'],
	cloudflare: ['cloudflare'],
	void: ['void']
};

const ACTION_TOOLS = ['Read', 'Glob', 'Grep', 'Edit', 'Write', 'TodoWrite', 'Skill'];

const ACTION_BASH: Record<PublishAction | 'script', string[]> = {
	webflow: [],
	shopify_push: ['Bash(shopify:*)'],
	shopify_publish: ['Bash(shopify:*)'],
	cloudflare: ['Bash(npm:*)', 'Bash(pnpm:*)', 'Bash(npx:*)', 'Bash(node:*)'],
	void: ['Bash(pnpm:*)', 'Bash(npx:*)', 'Bash(node:*)'],
	github: ['Bash(git:*)', 'Bash(gh:*)'],
	script: ['Bash(npx wrangler r2:*)', 'Bash(npx wrangler whoami:*)']
};

/** The tool entry of the connected Webflow server, or null. */
export function webflowTool(servers: readonly McpServer[]): string | null {
	const server = pickMcpServer(servers, 'webflow');
	return server ? mcpToolName(server.name) : null;
}

/** The allowed tools of a publishing or script run. */
export const actionTools = (action: PublishAction | 'script', mcpTool: string | null): string[] => [
	...ACTION_TOOLS,
	...ACTION_BASH[action],
	...(mcpTool ? [mcpTool] : [])
];

export const actionLabel = (action: PublishAction): RunLabel =>
	action === 'github' ? 'github' : 'deploy';

/** A project name made fit for a repository name and a path. */
export function slug(name: string): string {
	const text = name
		.normalize('NFKD')
		.replace(/[\u0300-\u036f]/gu, '')
		.toLowerCase()
		.replace(/[^a-z0-9]+/gu, '-')
		.replace(/^-+|-+$/gu, '')
		.slice(0, 60);
	return text === '' ? 'progetto' : text;
}

const ASK =
	' Se ti manca qualcosa (un accesso, un nome), scrivi .quilo/ask.json e chiudi il turno.';
const CLOSE = ' Alla fine scrivi .quilo/result.json come dicono le convenzioni (CLAUDE.md).';

/** The prompt of a publishing action for the named project. */
export function publishPrompt(action: PublishAction, name: string): string {
	switch (action) {
		case 'webflow':
			return `Pubblica il sito Webflow del progetto «${name}» (il sito è in .quilo/requirements.json) con il server MCP di Webflow, su tutti i suoi domini. Prima controlla che non ci siano problemi evidenti (pagine vuote, link rotti); se ce ne sono, non pubblicare e scrivili nel risultato. Non modificare il sito.${ASK}${CLOSE} In urls metti site.`;
		case 'shopify_push':
			return `Carica il tema del progetto «${name}» sul negozio (in .quilo/requirements.json) come tema NON pubblicato: prima \`shopify theme check\`, poi \`shopify theme push --unpublished\` (o aggiorna il tema di sviluppo già creato da questo progetto, il suo id è in .quilo/project.json se c'è). **Mai pubblicarlo.**${ASK}${CLOSE} In urls metti preview (l'anteprima del tema) e editor.`;
		case 'shopify_publish':
			return `Il team ha confermato: pubblica come tema principale il tema caricato da questo progetto («${name}») con \`shopify theme publish\`. Se non c'è ancora un tema caricato, non fare niente e dillo nel risultato.${ASK}${CLOSE} In urls metti site.`;
		case 'cloudflare':
			return `Pubblica il progetto «${name}» su Cloudflare, sull'account **del cliente** (quello con cui wrangler ha fatto l'accesso su questo computer, mai un altro). Controlla \`npx wrangler whoami\`: se non c'è accesso, chiedi con .quilo/ask.json di fare \`npx wrangler login\` nel Terminale e chiudi il turno. Poi build e \`npx wrangler deploy\` (con le risorse che servono: D1, KV, R2, solo se il progetto le usa). Non toccare i DNS senza chiedere.${CLOSE} In urls metti site.`;
		case 'void':
			return `Pubblica l'app Void del progetto «${name}» su Cloudflare, sull'account **del cliente**, come dice l'handbook: \`pnpm void deploy\` (build, risorse, migrazioni e pubblicazione in un comando), mai \`wrangler deploy\`. Se il progetto non è ancora collegato a un account, chiedi con .quilo/ask.json di lanciare \`pnpm void connect --platform cloudflare\` nel Terminale (accesso e scelta dell'account del cliente) e chiudi il turno. Prima \`pnpm void prepare\` e \`pnpm check\`, e \`pnpm void env check --remote\`: se manca un secret obbligatorio chiedilo con .quilo/ask.json e mettilo con \`pnpm void secret put\`, mai nel codice. Se lo schema è cambiato serve la migrazione in db/migrations/: il deploy si ferma senza. Dopo, controlla \`pnpm void project logs\`. Non toccare i DNS né i domini senza chiedere.${CLOSE} In urls metti site.`;
		case 'github':
			return `Salva il progetto «${name}» su GitHub, in un repository **privato** dell'account con cui \`gh\` ha fatto l'accesso su questo computer. Controlla \`gh auth status\`. Se il progetto non ha ancora un remote, crea il repository con \`gh repo create ${slug(name)} --private --source . --push\`; altrimenti fai commit delle modifiche con un messaggio che dice cosa è cambiato, e push. Prima controlla che .gitignore escluda segreti e build (.env, .dev.vars, node_modules, dist) e che .quilo/ resti fuori.${ASK}${CLOSE} In urls metti repo.`;
	}
}

/** The prompt of a script run; the bucket and address are checked when they are saved. */
export function scriptPrompt(name: string, request: string, scripts: ScriptsSettings): string {
	const s = slug(name);
	const base = `${scripts.publicUrl.replace(/\/+$/u, '')}/${s}`;
	const wanted = request.replace(/\s+/gu, ' ').trim();
	return `Crea uno script custom per il sito Webflow del progetto «${name}»: ${wanted}\n\nMettilo in scripts/<nome>.js (e scripts/<nome>.css solo se serve), leggibile, senza dipendenze, che parte quando il DOM è pronto e non rompe niente se gli elementi mancano. Usa il server MCP di Webflow solo per leggere classi e struttura delle pagine, non per modificare il sito. Caricalo sull'R2 del cliente: \`npx wrangler r2 object put ${scripts.bucket}/${s}/<file> --file scripts/<file> --remote\` con il content-type giusto. L'indirizzo pubblico è ${base}/<file>.${ASK}${CLOSE} In urls metti script (e style se c'è il CSS); in next metti il tag da incollare nel sito (\`<script src="…" defer></script>\`, e \`<link rel="stylesheet" href="…">\` se c'è il CSS).`;
}

/**
 * Whether the scripts settings may be saved. Both end up in a command of the
 * script prompt, so the bucket must be a plain bucket name and the address an
 * https address with no white space or quotes.
 */
export function scriptsSettingsValid(bucket: string, publicUrl: string): boolean {
	const b = bucket.trim();
	const u = publicUrl.trim();
	if (!/^[a-z0-9-]{3,63}$/u.test(b)) return false;
	if (!u.startsWith('https://') || /[\s"'`\\]/u.test(u)) return false;
	try {
		return new URL(u).protocol === 'https:';
	} catch {
		return false;
	}
}

/** The project file's scripts after saving the settings: trimmed, with the items kept. */
export function savedScripts(
	project: ProjectFile,
	bucket: string,
	publicUrl: string
): ScriptsSettings {
	const items = projectScripts(project)?.items;
	return { bucket: bucket.trim(), publicUrl: publicUrl.trim(), ...(items ? { items } : {}) };
}

/** The item a finished script run adds, or null when there is none to add. */
export function scriptItem(
	project: ProjectFile,
	label: string,
	status: string,
	result: RunResult | null
): ScriptItem | null {
	const url = result?.urls.script;
	const scripts = projectScripts(project);
	if (label !== 'script' || status !== 'done' || !result || !url || !scripts) return null;
	if ((scripts.items ?? []).some((item) => item.url === url)) return null;
	const embed =
		result.next.find((entry) => entry.includes('<script')) ??
		`<script src="${url}" defer></script>`;
	return {
		name: Array.from(result.summary).slice(0, 120).join(''),
		file: url.slice(url.lastIndexOf('/') + 1),
		url,
		embed
	};
}
