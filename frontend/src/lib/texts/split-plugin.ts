// Splits the two dictionaries at build time into chunks per family and
// language: `import { source } from 'virtual:quilo-texts'`.
//
// it.ts and en.ts stay the one source of every text. Each is read here: its
// own groups become the "base" chunk of its language (the frame, start page,
// sign-in and shared groups), and each family it merges in (an import from
// ./families/) becomes a chunk of its own. The page loads the base and the
// families of what it shows, in the current language only.
//
// Vitest gets both whole dictionaries at once instead, as its tests read any
// text of either language without waiting.
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import ts from 'typescript';

const ID = 'virtual:quilo-texts';
const RESOLVED = `\0${ID}`;
const BASE_QUERY = '?texts-base';
const HERE = dirname(fileURLToPath(import.meta.url));
const LOCALES = ['it', 'en'] as const;

/** A family merged into a dictionary: its chunk's file and the name it exports. */
interface FamilyImport {
	family: string;
	file: string;
	exported: string;
}

export interface DictionaryLayout {
	/** Top-level groups that each family (and "base") adds. */
	groups: Record<string, string[]>;
	/** Per language, the families' files and exported names. */
	families: Record<string, FamilyImport[]>;
}

const parse = (file: string, text: string) =>
	ts.createSourceFile(file, text, ts.ScriptTarget.Latest, true, ts.ScriptKind.TS);

/** The object literal of the file's exported constant `name`. */
function exportedObject(source: ts.SourceFile, name?: string): ts.ObjectLiteralExpression {
	for (const statement of source.statements) {
		if (!ts.isVariableStatement(statement)) continue;
		if (!statement.modifiers?.some((m) => m.kind === ts.SyntaxKind.ExportKeyword)) continue;
		for (const declaration of statement.declarationList.declarations) {
			if (name && (!ts.isIdentifier(declaration.name) || declaration.name.text !== name)) continue;
			let init = declaration.initializer;
			while (init && (ts.isAsExpression(init) || ts.isSatisfiesExpression(init)))
				init = init.expression;
			if (init && ts.isObjectLiteralExpression(init)) return init;
		}
	}
	throw new Error(`${source.fileName}: no exported object literal${name ? ` "${name}"` : ''}`);
}

const propertyNames = (object: ts.ObjectLiteralExpression): string[] =>
	object.properties.flatMap((p) =>
		!ts.isSpreadAssignment(p) && p.name && (ts.isIdentifier(p.name) || ts.isStringLiteral(p.name))
			? [p.name.text]
			: []
	);

/** The families a dictionary imports from ./families/, merge helper aside. */
function familyImports(source: ts.SourceFile, locale: string): FamilyImport[] {
	const out: FamilyImport[] = [];
	for (const statement of source.statements) {
		if (!ts.isImportDeclaration(statement) || !ts.isStringLiteral(statement.moduleSpecifier))
			continue;
		const from = statement.moduleSpecifier.text;
		const match = /^\.\/families\/([\w-]+)\.(it|en)$/.exec(from);
		if (!match || match[2] !== locale) continue;
		const bindings = statement.importClause?.namedBindings;
		if (!bindings || !ts.isNamedImports(bindings) || bindings.elements.length !== 1)
			throw new Error(`${source.fileName}: import one named dictionary from ${from}`);
		out.push({
			family: match[1]!,
			file: join(HERE, `${from}.ts`),
			exported: (bindings.elements[0]!.propertyName ?? bindings.elements[0]!.name).text
		});
	}
	return out;
}

/** Reads which groups each family adds, from the Italian dictionary and its families. */
export function dictionaryLayout(dir = HERE): DictionaryLayout {
	const families: Record<string, FamilyImport[]> = {};
	const groups: Record<string, string[]> = {};
	for (const locale of LOCALES) {
		const file = join(dir, `${locale}.ts`);
		const source = parse(file, readFileSync(file, 'utf8'));
		families[locale] = familyImports(source, locale).map((f) => ({
			...f,
			file: join(dir, 'families', `${f.family}.${locale}.ts`)
		}));
		if (locale !== 'it') continue;
		groups.base = propertyNames(exportedObject(source));
		for (const family of families[locale]!) {
			const text = readFileSync(family.file, 'utf8');
			groups[family.family] = propertyNames(
				exportedObject(parse(family.file, text), family.exported)
			);
		}
	}
	const names = (locale: string) => families[locale]!.map((f) => f.family).join(',');
	if (names('it') !== names('en'))
		throw new Error(`the dictionaries merge different families: ${names('it')} / ${names('en')}`);
	return { groups, families };
}

/**
 * A dictionary's source with its own groups only: the imports of families and
 * the spread that merges them are cut out.
 */
export function baseDictionary(file: string, text: string): string {
	const source = parse(file, text);
	const cuts: Array<[number, number]> = [];
	for (const statement of source.statements) {
		if (
			ts.isImportDeclaration(statement) &&
			ts.isStringLiteral(statement.moduleSpecifier) &&
			statement.moduleSpecifier.text.startsWith('./families/')
		)
			cuts.push([statement.getStart(source), statement.getEnd()]);
	}
	const object = exportedObject(source);
	const spreads = object.properties.filter(ts.isSpreadAssignment);
	if (spreads.length === 0) throw new Error(`${file}: no spread of the families' groups`);
	for (const spread of spreads) {
		const end = text[spread.getEnd()] === ',' ? spread.getEnd() + 1 : spread.getEnd();
		cuts.push([spread.getStart(source), end]);
	}
	let out = text;
	for (const [start, end] of cuts.sort((a, b) => b[0] - a[0]))
		out = out.slice(0, start) + out.slice(end);
	return out;
}

function splitModule(layout: DictionaryLayout): string {
	const loaders = LOCALES.map((locale) => {
		const entries = [
			`base: () => import(${JSON.stringify(join(HERE, `${locale}.ts`) + BASE_QUERY)}).then((m) => m.${locale})`,
			...layout.families[locale]!.map(
				(f) =>
					`${JSON.stringify(f.family)}: () => import(${JSON.stringify(f.file)}).then((m) => m.${f.exported})`
			)
		];
		return `${locale}: {\n${entries.join(',\n')}\n}`;
	});
	return [
		`export const source = {`,
		`groups: ${JSON.stringify(layout.groups)},`,
		`loaders: {\n${loaders.join(',\n')}\n}`,
		`};`
	].join('\n');
}

const eagerModule = () =>
	[
		`import { it } from ${JSON.stringify(join(HERE, 'it.ts'))};`,
		`import { en } from ${JSON.stringify(join(HERE, 'en.ts'))};`,
		`export const source = { eager: { it, en } };`
	].join('\n');

export function textChunksPlugin() {
	return {
		name: 'quilo-texts',
		resolveId: (id: string) => (id === ID ? RESOLVED : null),
		load(id: string) {
			if (id === RESOLVED) {
				if (process.env.VITEST) return eagerModule();
				const layout = dictionaryLayout();
				for (const locale of LOCALES) {
					(this as { addWatchFile?: (f: string) => void }).addWatchFile?.(
						join(HERE, `${locale}.ts`)
					);
				}
				return splitModule(layout);
			}
			if (id.endsWith(BASE_QUERY)) {
				const file = id.slice(0, -BASE_QUERY.length);
				return baseDictionary(file, readFileSync(file, 'utf8'));
			}
			return null;
		}
	};
}
