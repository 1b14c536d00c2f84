import DOMPurify from "dompurify";
import { marked } from "marked";
import { useMemo } from "react";

const ALLOWED_TAGS = [
  "a", "p", "br", "hr", "strong", "em", "del", "code", "pre", "blockquote", "ul", "ol",
  "li", "h1", "h2", "h3", "h4", "h5", "h6", "table", "thead", "tbody", "tr", "th", "td",
  "span",
];
const ALLOWED_ATTR = ["href", "title", "class", "lang"];

let linkHookAdded = false;

// Every link opens outside the page: the window hands "_blank" links of the web,
// mail and telephone schemes to the system's default handler.
function ensureLinkHook(): void {
  if (linkHookAdded) return;
  linkHookAdded = true;
  DOMPurify.addHook("afterSanitizeAttributes", (node) => {
    if (node.nodeName === "A") {
      node.setAttribute("rel", "noopener noreferrer");
      node.setAttribute("target", "_blank");
    }
  });
}

/** Markdown text turned into cleaned HTML: only the listed elements and attributes survive. */
export function renderMarkdown(source: string): string {
  ensureLinkHook();
  const html = marked.parse(source, { gfm: true, breaks: true, async: false });
  return DOMPurify.sanitize(html, {
    ALLOWED_TAGS,
    ALLOWED_ATTR,
    ALLOW_DATA_ATTR: false,
  });
}

export interface MarkdownProps {
  source: string;
  className?: string;
}

export function Markdown({ source, className }: MarkdownProps) {
  const html = useMemo(() => renderMarkdown(source), [source]);
  return (
    <div
      className={className ? `markdown ${className}` : "markdown"}
      dangerouslySetInnerHTML={{ __html: html }}
    />
  );
}
