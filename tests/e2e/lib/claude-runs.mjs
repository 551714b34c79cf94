// What the app adds to every streamed run of the `claude` tool after the
// request's own options: rules that deny Edit and Write on the tool's and
// git's own files, and the settings sources it may load (the project's only
// in a project folder the app made).
const GUARDED = ['**/.claude/**', '**/.mcp.json', '**/.git/**', '~/.claude/**', '~/.claude.json'];

export const guardedTail = (project) => [
	'--disallowedTools',
	...['Edit', 'Write'].flatMap((tool) => GUARDED.map((path) => `${tool}(${path})`)),
	'--setting-sources',
	project ? 'user,project' : 'user'
];
