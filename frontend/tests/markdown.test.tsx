import { render } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { Markdown, renderMarkdown } from "../components/Markdown";

describe("Markdown", () => {
  it("opens links outside the page", () => {
    const html = renderMarkdown("See [the docs](https://example.org/a).");
    const link = new DOMParser().parseFromString(html, "text/html").querySelector("a")!;
    expect(link.getAttribute("href")).toBe("https://example.org/a");
    expect(link.getAttribute("target")).toBe("_blank");
    expect(link.getAttribute("rel")).toBe("noopener noreferrer");
  });

  it.each([
    ["an image", "![x](https://example.org/x.png)", "img"],
    ["a script", "<script>alert(1)</script>", "script"],
    ["a form", "<form><input></form>", "form"],
    ["an iframe", "<iframe src='https://example.org'></iframe>", "iframe"],
  ])("removes %s", (_, source, tag) => {
    const doc = new DOMParser().parseFromString(renderMarkdown(source), "text/html");
    expect(doc.querySelector(tag)).toBeNull();
  });

  it.each([
    ["an event attribute", '<span onclick="x()">a</span>', /onclick/],
    ["a data attribute", '<span data-x="1">a</span>', /data-x/],
    ["a script address", "[a](javascript:alert(1))", /javascript:/],
    ["a style attribute", '<span style="color:red">a</span>', /style=/],
  ])("drops %s", (_, source, pattern) => {
    expect(renderMarkdown(source)).not.toMatch(pattern);
  });

  it("turns a single line break into a break and keeps GitHub tables and strike-through", () => {
    const doc = new DOMParser().parseFromString(
      renderMarkdown("one\ntwo\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n~~old~~"),
      "text/html",
    );
    expect(doc.querySelector("p")!.innerHTML).toBe("one<br>two");
    expect(doc.querySelectorAll("td")).toHaveLength(2);
    expect(doc.querySelector("del")!.textContent).toBe("old");
  });

  it("draws into a markdown block with the extra class and redraws for a new source", () => {
    const view = render(<Markdown source="**bold**" className="ai-answer" />);
    const block = view.container.firstElementChild!;
    expect(block.className).toBe("markdown ai-answer");
    expect(block.querySelector("strong")!.textContent).toBe("bold");
    view.rerender(<Markdown source="# Title" />);
    expect(view.container.firstElementChild!.className).toBe("markdown");
    expect(view.container.querySelector("h1")!.textContent).toBe("Title");
  });
});
