// The automations answer and its figures.

export interface Automation {
	name: string;
	status: string;
	runs30d: number | null;
	errors30d: number | null;
	hoursSavedMonth: number | null;
}

export interface AutomationsAnswer {
	linked: boolean;
	available: boolean;
	automations: Automation[];
}

const num = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : null);

export function readAutomations(value: unknown): AutomationsAnswer {
	const r = value && typeof value === 'object' ? (value as Record<string, unknown>) : {};
	const list = Array.isArray(r.automations) ? r.automations : [];
	return {
		linked: r.linked === true,
		available: r.available === true,
		automations: list
			.filter((a): a is Record<string, unknown> => !!a && typeof a === 'object')
			.map((a) => ({
				name: typeof a.name === 'string' ? a.name : '',
				status: typeof a.status === 'string' ? a.status : '',
				runs30d: num(a.runs30d),
				errors30d: num(a.errors30d),
				hoursSavedMonth: num(a.hoursSavedMonth)
			}))
	};
}

export type Tone = 'ok' | 'warn' | 'bad' | 'idle';

export const statusTone = (status: string): Tone =>
	status === 'attiva'
		? 'ok'
		: status === 'in_pausa'
			? 'warn'
			: status === 'errore'
				? 'bad'
				: 'idle';

/** A number in the language's format with at most one decimal. */
export const figure = (value: number, locale: 'it' | 'en'): string =>
	new Intl.NumberFormat(locale === 'it' ? 'it-IT' : 'en-GB', { maximumFractionDigits: 1 }).format(
		value
	);

/** The three figures: hours saved ("—" when 0), runs ("—" without figures), count. */
export function totals(answer: AutomationsAnswer, locale: 'it' | 'en') {
	const hours = answer.automations.reduce((s, a) => s + (a.hoursSavedMonth ?? 0), 0);
	const runs = answer.automations.reduce((s, a) => s + (a.runs30d ?? 0), 0);
	return {
		hours: hours === 0 ? '—' : figure(hours, locale),
		runs: answer.available ? figure(runs, locale) : '—',
		count: figure(answer.automations.length, locale)
	};
}
