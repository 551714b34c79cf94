// What the app writes for Claude when it creates a project, and the prompts
// of the build conversation. Claude reads these texts as they are: they are
// Italian whatever the screen's language.

export const CLAUDE_FILE = 'CLAUDE.md';
export const SKILL_FILE = '.claude/skills/quilo-conventions/SKILL.md';

/** The project's CLAUDE.md: the conventions, then what this project is. */
export const claudeMd = (conventions: string, name: string, type: string, goal: string): string =>
	`${conventions}\n\n## Questo progetto\n\n- Nome: ${name}\n- Tipo: ${type}\n- A cosa serve: ${goal}\n`;

/** The skill that hands Claude the conventions of the project's type. */
export const skillMd = (conventions: string, type: string): string =>
	[
		'---',
		'name: quilo-conventions',
		`description: Le convenzioni Quilo per questo progetto (${type}): requisiti da chiedere, stile, costi, Cloudflare, CMS e il protocollo JSON di domande e risultato con l'app Quilo. Usala prima di costruire o modificare il progetto.`,
		'---',
		'',
		conventions
	].join('\n');

/** The first run only asks for the requirements. */
export const firstPrompt = (name: string): string =>
	`Crea il progetto «${name}». Usa la skill quilo-conventions e leggi .quilo/project.json. In questo primo turno non costruire: chiedi con .quilo/ask.json i requisiti che le convenzioni elencano per questo tipo di progetto, poi chiudi il turno.`;

export const CONTINUE_PROMPT = 'Continua il build da dove eri rimasto, come dicono le convenzioni.';

export type Answer = string | string[] | boolean;

/** The prompt that carries the user's answers: exactly {"answers": {...}}. */
export const answersPrompt = (answers: Record<string, Answer>): string =>
	JSON.stringify({ answers });
